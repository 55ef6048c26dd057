/*
 * Paints the canvas overlay in a fixed order: guides, then the feedback of a grabbed sprite chosen
 * by the tool in use, then the current layer's outline and pivot mark, then the screen frame.
 * Scene coordinates become canvas pixels as (value + view origin) × scale, saturated to 32 bits.
 * The pivot tool's snapped displacement d is shared between the drag feedback and the later pivot
 * mark, so the mark follows the snapped pivot.
 */
#include "editor/canvas_overlay.h"

#include "document/animation.h"
#include "document/overlay_colors.h"
#include "document/sprite_data_module.h"
#include "editor/animation_form.h"
#include "editor/canvas_snap.h"
#include "editor/canvas_tools.h"
#include "editor/canvas_view.h"
#include "editor/timeline_view.h"
#include "editor/canvas_viewer.h"
#include "editor/editor_settings.h"
#include "platform/narrowing.h"

namespace {

// Both helpers work in 64 bits and saturate, so large offsets or zooms clamp instead of wrapping.
TPoint Moved(const TPoint& p, std::int64_t dx, std::int64_t dy) {
    return TPoint(saturate_cast<std::int32_t>(p.X + dx), saturate_cast<std::int32_t>(p.Y + dy));
}

std::int32_t Zoomed(std::int64_t v, std::int64_t s) { return saturate_cast<std::int32_t>(v * s); }

}  // namespace

void SetupPen(TPen* pen, TColor color, int width, TPenStyle style, TPenMode mode) {
    if (!pen)
        return;
    pen->Color = color;
    pen->Width = width;
    pen->Style = style;
    pen->Mode = mode;
}

void DrawGridCrosses(TCanvas* canvas, TPoint area, int pitch, TPoint first) {
    if (!canvas || pitch <= 0)
        return;
    // Arm length is 3 for pitches of 10 or more, and pitch / 4 below that. For pitch 8 the arm is
    // 2, and the vertical stroke runs from y-2 to y+3.
    const int arm = pitch >= 10 ? 3 : pitch / 4;
    // The counters are 64-bit, so stepping by pitch past the area cannot overflow.
    for (std::int64_t x = first.X; x < area.X; x += pitch)
        for (std::int64_t y = first.Y; y < area.Y; y += pitch) {
            canvas->MoveTo(std::int32_t(x), saturate_cast<std::int32_t>(y - arm));
            canvas->LineTo(std::int32_t(x), saturate_cast<std::int32_t>(y + arm + 1));
        }
    for (std::int64_t y = first.Y; y < area.Y; y += pitch)
        for (std::int64_t x = first.X; x < area.X; x += pitch) {
            canvas->MoveTo(saturate_cast<std::int32_t>(x - arm), std::int32_t(y));
            canvas->LineTo(saturate_cast<std::int32_t>(x + arm + 1), std::int32_t(y));
        }
}

TColor TCanvasOverlay::LayerOutlineColor() const {
    // Red while the canvas has focus, and a fixed paler colour otherwise.
    return form_.CanvasViewer().CanvasHasFocus() ? overlay_colors::kRed : 0x8080FF;
}

TColor TCanvasOverlay::ScreenFrameColor() const {
    return form_.CanvasViewer().CanvasHasFocus() ? overlay_colors::kBlue : overlay_colors::kSkyBlue;
}

void TCanvasOverlay::DrawRectOutline(TCanvas* canvas, const TRect& r) {
    if (!canvas)
        return;
    // Five points; the last repeats the first, so the outline is closed.
    const TPoint points[] = {TPoint(r.Left, r.Top), TPoint(r.Right, r.Top), TPoint(r.Right, r.Bottom),
                             TPoint(r.Left, r.Bottom), TPoint(r.Left, r.Top)};
    canvas->Polyline(points);
}

void TCanvasOverlay::DrawGuides(TCanvas& canvas) {
    const TPoint o = form_.ViewOrigin();
    const int g = form_.EditorSettings().GridSize();
    const std::int64_t s = form_.ScaleFactor();
    const int width = form_.LinePaintBox->width(), height = form_.LinePaintBox->height();
    // With a grid size of 1 no crosses are drawn, and the centre cross is shown instead if guides
    // are visible.
    if (form_.IsGridVisible() && g != 1) {
        // XOR keeps the crosses visible over any background.
        SetupPen(&canvas.Pen, overlay_colors::kWhite, 1, TPenStyle::Solid, TPenMode::Xor);
        // The first cross sits at (origin mod grid) × scale. For example, origin 37, grid 16 and
        // scale 2 give a first cross at 10 and a pitch of 32.
        DrawGridCrosses(&canvas, TPoint(width, height), saturate_cast<std::int32_t>(s * g),
                        TPoint(Zoomed(o.X % g, s), Zoomed(o.Y % g, s)));
    } else if (form_.IsGuideVisible()) {
        SetupPen(&canvas.Pen, overlay_colors::kSilver, 1, TPenStyle::Solid, TPenMode::NotXor);
        const std::int32_t cx = Zoomed(o.X, s), cy = Zoomed(o.Y, s);
        canvas.MoveTo(cx, 0);
        canvas.LineTo(cx, height);
        canvas.MoveTo(0, cy);
        canvas.LineTo(width, cy);
    }
}

void TCanvasOverlay::LinePaintBoxPaint(TCanvas& canvas) {
    const TPoint o = form_.ViewOrigin();
    const std::int32_t s = form_.ScaleFactor();
    const std::int32_t frame = form_.TimeLine().CurrentFrame();
    const std::int32_t g = form_.EditorSettings().GridSize();
    DrawGuides(canvas);
    // Pivot displacement; it stays (0, 0) unless the pivot tool is dragging.
    TPoint d(0, 0);

    const TCanvasTools& tools = form_.CanvasTools();
    // Feedback is drawn only while a sprite is grabbed with at least one handle bit set.
    if (const CSpriteBase* sprite = tools.GrabbedSprite(); sprite && tools.HandleBits() != 0) {
        const TPoint press = tools.PressPoint(), drag = tools.DragPoint();
        const std::int64_t vx = std::int64_t(drag.X) - press.X, vy = std::int64_t(drag.Y) - press.Y;
        const int tool = tools.GrabbedTool();
        if (tool == kToolRotate) {
            sprite->DrawRotationGuide(&canvas, o, frame, s, press, drag, double(form_.RotationSnap()));
        } else if (tool == kToolPivot) {
            TPoint pivot;
            sprite->GetPivotPositionAt(frame, pivot);
            // The moved pivot is snapped, and d is snapped minus original. For example, pivot
            // (10,10), drag (7,0) and grid 8 give (17,10), then (16,8), so d is (6,-2).
            const TPoint p = SnapPoint(Moved(pivot, vx, vy), g);
            d = TPoint(saturate_cast<std::int32_t>(std::int64_t(p.X) - pivot.X),
                       saturate_cast<std::int32_t>(std::int64_t(p.Y) - pivot.Y));
            SetupPen(&canvas.Pen, overlay_colors::kBlack, 1, TPenStyle::Dot, TPenMode::Copy);
            sprite->DrawPivotMoveOutline(&canvas, o, d, frame, s);
        } else if (sprite->IsRotatedAt(frame)) {
            SetupPen(&canvas.Pen, overlay_colors::kBlack, 1, TPenStyle::Dot, TPenMode::Copy);
            sprite->DrawRectOutline(&canvas, tools.GrabbedRect(), o, frame, s);
        } else {
            const TRect& r = tools.GrabbedRect();
            canvas.DrawFocusRect(TRect(Zoomed(std::int64_t(r.Left) + o.X, s), Zoomed(std::int64_t(r.Top) + o.Y, s),
                                       Zoomed(std::int64_t(r.Right) + o.X, s),
                                       Zoomed(std::int64_t(r.Bottom) + o.Y, s)));
        }
        const std::int32_t kind = sprite->GetKind();
        // Groups and referenced animations also get a focus frame, moved by the drag plus the grid
        // correction of their moved rectangle's centre.
        if (kind == kSpriteGroup || kind == kSpriteRefAnim) {
            TRect r;
            sprite->GetRectAt(r, frame);
            r = OffsetRect(r, vx, vy);
            const std::int64_t cx = HalfSum(r.Left, r.Right), cy = HalfSum(r.Top, r.Bottom);
            sprite->DrawFocusFrame(&canvas, Moved(o, vx + GridCorrection(cx, g), vy + GridCorrection(cy, g)), frame,
                                   s, 0);
        }
    }

    CSpriteAnimation* animation = SpriteDataModule ? SpriteDataModule->Animations.Current() : nullptr;
    // Everything after this point needs a current animation and visible guides.
    if (!animation || !form_.IsGuideVisible())
        return;
    if (const CSpriteBase* current = animation->ChildAt(form_.TimeLine().CurrentLayer());
        current && (current->GetStateAt(frame) & kStateExists)) {
        SetupPen(&canvas.Pen, LayerOutlineColor(), 3, TPenStyle::Solid, TPenMode::Copy);
        current->DrawOutline(&canvas, o, frame, s);
        if (current->IsLeaf())
            current->DrawPivotMark(&canvas, Moved(o, d.X, d.Y), frame, s);
    }
    const std::int64_t w = animation->rect.Width(), h = animation->rect.Height();
    // The screen frame is centred on the view origin; a width of 320 puts its left edge at
    // origin.X - 160.
    const std::int64_t left = o.X - w / 2, top = o.Y - h / 2;
    SetupPen(&canvas.Pen, ScreenFrameColor(), 2, TPenStyle::Solid, TPenMode::Copy);
    DrawRectOutline(&canvas, TRect(Zoomed(left, s), Zoomed(top, s), Zoomed(left + w, s), Zoomed(top + h, s)));
}
