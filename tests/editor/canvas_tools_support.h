// A window with one animation and polygon layers placed at known scene rectangles, a known
// view (origin and zoom), and mouse gestures given in scene points.
#pragma once

#include "editor_test_support.h"

#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>

#include "document/animation.h"
#include "document/sprite_colored_polygon.h"
#include "editor/canvas_tools.h"
#include "editor/canvas_viewer.h"
#include "tests/document/document_compare.h"

namespace edtest {

// Builds the window with a 467 x 410 canvas, then picks the zoom by its index in the scale box and
// gives the viewer that scale as its previous one before setting the origin. Keyboard focus goes
// to the sprite move box, so key presses don't land on the canvas.
struct CanvasFixture : EditorFixture {
    explicit CanvasFixture(int zoomIndex = 0, TPoint origin = TPoint(100, 100)) : EditorFixture(467, 410) {
        form->ScaleComboBox->setCurrentIndex(zoomIndex);
        form->CanvasViewer().SetPreviousScale(form->ScaleFactor());
        form->CanvasViewer().SetOrigin(origin);
        form->activateWindow();
        form->SpriteMoveEdit->setFocus();
    }
    TAnimationForm& w() { return *form; }
    CSpriteAnimation& Animation() { return *document->Animations.Current(); }

    // A polygon layer on top; its one key is at frame 0.
    CSpriteBase* AddPolygon(const TRect& rect, int startFrame = 0) {
        // The raw pointer is taken before the call because the owning pointer is handed to
        // AddSpriteToCurrent by reference and may be emptied there. The returned pointer is only
        // as valid as the document's own copy.
        std::unique_ptr<CSpriteBase> sprite = std::make_unique<CSpriteColoredPolygon>(startFrame, rect);
        CSpriteBase* raw = sprite.get();
        EXPECT_TRUE(document->AddSpriteToCurrent(sprite));
        return raw;
    }

    // The canvas pixel whose scene point is p.
    QPoint Pixel(TPoint p) const {
        // The scene-to-pixel mapping shifts by the view origin, then multiplies by the zoom
        // factor. With origin (100, 100), factor 2 and scene point (10, 20), the pixel is ((10 +
        // 100) * 2, (20 + 100) * 2) = (220, 240).
        const int s = form->ScaleFactor();
        const TPoint o = form->CanvasViewer().Origin();
        return QPoint((p.X + o.X) * s, (p.Y + o.Y) * s);
    }
    void Press(TPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        const QPoint q = Pixel(p);
        form->LinePaintBoxMouseDown(Qt::LeftButton, mods, q.x(), q.y());
    }
    void Move(TPoint p) {
        const QPoint q = Pixel(p);
        form->LinePaintBoxMouseMove(Qt::LeftButton, q.x(), q.y());
    }
    void Release(TPoint p) {
        const QPoint q = Pixel(p);
        form->LinePaintBoxMouseUp(Qt::LeftButton, q.x(), q.y());
    }
    // Sends the moves in the given order between press and release. No move is sent at `to` unless
    // it is listed among `moves`.
    void Drag(TPoint from, std::initializer_list<TPoint> moves, TPoint to) {
        Press(from);
        for (TPoint m : moves)
            Move(m);
        Release(to);
    }
    void SelectTool(int tool) {
        // Tool indices are 0 move, 1 scale, 2 rotate and 3 pivot; `tool` must be in 0..3.
        QToolButton* buttons[] = {form->MoveSpriteSpeedButton, form->ScaleSpriteSpeedButton,
                                  form->RotateSpriteSpeedButton, form->PivotSpriteSpeedButton};
        buttons[tool]->setChecked(true);
    }
};

// Writes Left, Top, Right and Bottom in that order, so Left 1, Top 2, Right 30, Bottom 40 gives
// "(1,2,30,40)".
inline std::string RectText(const TRect& r) {
    return "(" + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) + "," +
           std::to_string(r.Bottom) + ")";
}

}  // namespace edtest
