#include "editor/timeline_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cstdint>
#include <string>

#include "document/animation.h"
#include "document/sprite_data_module.h"
#include "editor/animation_form.h"
#include "editor/canvas_viewer.h"
#include "editor/components/number_edit.h"
#include "editor/document_actions.h"
#include "editor/draw_grid.h"
#include "editor/key_editors.h"
#include "editor/status_bar.h"
#include "editor/timeline_drags.h"

namespace {

CSpriteAnimation* CurrentAnimation() {
    return SpriteDataModule ? SpriteDataModule->Animations.Current() : nullptr;
}

// The cell rectangle as left, top and exclusive right and bottom.
struct CellBox {
    int left, top, right, bottom;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// Filled rectangle, right and bottom exclusive.
void Fill(QPainter& p, int l, int t, int r, int b, const QColor& c) {
    if (r > l && b > t)
        p.fillRect(QRect(l, t, r - l, b - t), c);
}

// A one-pixel horizontal or vertical line from a to b, b itself excluded (as a pen's
// line-to leaves its end). Filled rather than stroked: a flat-capped cosmetic pen drops
// the last pixel as well.
void Line(QPainter& p, int x0, int y0, int x1, int y1, const QColor& c) {
    if (y0 == y1)
        Fill(p, std::min(x0, x1 + 1), y0, std::max(x0 + 1, x1), y0 + 1, c);
    else if (x0 == x1)
        Fill(p, x0, std::min(y0, y1 + 1), x0 + 1, std::max(y0 + 1, y1), c);
}

// An ellipse inside (l, t, r, b), right and bottom exclusive, outline and fill.
void Ellipse(QPainter& p, int l, int t, int r, int b, const QColor& pen, const QColor& brush) {
    if (r - l < 2 || b - t < 2)
        return;
    p.setPen(QPen(pen, 1));
    p.setBrush(brush);
    p.drawEllipse(QRect(l, t, r - l - 1, b - t - 1));
    p.setBrush(Qt::NoBrush);
}

// The two icons of the layer column: an eye (visible) and a padlock (locked).
void DrawVisibleIcon(QPainter& p, int x, int y) {
    p.setPen(QPen(QColor(0, 0, 0), 1));
    p.setBrush(Qt::white);
    p.drawEllipse(QRect(x + 2, y + 4, 11, 7));
    p.setBrush(QColor(0, 0, 0));
    p.drawEllipse(QRect(x + 6, y + 6, 3, 3));
    p.setBrush(Qt::NoBrush);
}

void DrawLockIcon(QPainter& p, int x, int y) {
    p.setPen(QPen(QColor(0, 0, 0), 1));
    p.drawArc(QRect(x + 5, y + 2, 6, 8), 0, 180 * 16);
    p.fillRect(QRect(x + 4, y + 7, 9, 7), QColor(200, 160, 0));
    p.drawRect(QRect(x + 4, y + 7, 8, 6));
}

// Text with an opaque white background, vertically centred, clipped to the given box.
void CellText(QPainter& p, const QString& text, int x, const CellBox& cell, int clipRight) {
    if (clipRight <= cell.left)
        return;
    const QFontMetrics metrics(p.font());
    const int h = metrics.height();
    const int y = cell.top + (cell.Height() - h) / 2;
    p.save();
    p.setClipRect(QRect(cell.left, cell.top, clipRight - cell.left, cell.Height()), Qt::IntersectClip);
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(Qt::white);
    p.setPen(QColor(0, 0, 0));
    p.drawText(QPoint(x, y + metrics.ascent()), text);
    p.restore();
}

// The frame header holds two strips: the numbers of every fifth frame above, and below them,
// along the bottom line, a strip of its own for the circles and the current frame's
// triangle. A four-digit number is three cells wider than its own on either side, so a
// circle or triangle in the same rows would land between or on its digits.
constexpr int kMarkStrip = 8;

QFont NumberFont(const QFont& base) {
    QFont font = base;
    font.setPointSize(8);
    return font;
}

// The first row of the mark strip; the numbers take the rows above it.
int MarkTop(const CellBox& cell) { return std::max(cell.top, cell.bottom - 1 - kMarkStrip); }

// The numbers of every fifth frame, centred on their columns in the number strip. A number
// is wider than its cell, so each header cell draws the part of every number that falls on
// it: the cells painted later never hide one under their background.
void FrameNumbers(QPainter& p, const TDrawGrid& grid, int column, const CellBox& cell) {
    const QFont font = NumberFont(p.font());
    const QFontMetrics metrics(font);
    const int reach = metrics.horizontalAdvance(QString::number(grid.ColCount()));
    const int strip = MarkTop(cell) - cell.top;
    p.save();
    p.setFont(font);
    p.setPen(QColor(0, 0, 0));
    p.setClipRect(QRect(cell.left, cell.top, cell.Width(), cell.Height()), Qt::IntersectClip);
    auto draw = [&](int col, int left) {
        if (col < 1 || col >= grid.ColCount() || (col - 1) % 5 != 0)
            return;
        const QString number = QString::number(col - 1);
        const int x = left + (grid.ColWidth(col) - metrics.horizontalAdvance(number)) / 2;
        const int y = cell.top + (strip - metrics.height()) / 2;
        p.drawText(QPoint(x, y + metrics.ascent()), number);
    };
    draw(column, cell.left);
    for (int col = column - 1, left = cell.left; col >= 1 && cell.left - left < reach; --col) {
        left -= grid.ColWidth(col) + grid.GridLineWidth();
        draw(col, left);
    }
    for (int col = column + 1, left = cell.right + grid.GridLineWidth();
         col < grid.ColCount() && left - cell.right < reach; ++col) {
        draw(col, left);
        left += grid.ColWidth(col) + grid.GridLineWidth();
    }
    p.restore();
}

}  // namespace

int TTimeLineView::HeaderHeight() const {
    const QFontMetrics metrics(NumberFont(form_.TimeListGrid->viewport()->font()));
    return std::max(16, metrics.height() + kMarkStrip + 1);
}

int TTimeLineView::LastFrameCell() const { return form_.TimeListGrid->ColCount() - 2; }

int TTimeLineView::LastLayerCell() const { return form_.TimeListGrid->RowCount() - 2; }

void TTimeLineView::SetFrame(int frame) {
    if (frame == current_frame_ || frame < 0 || frame > LastFrameCell())
        return;
    current_frame_ = frame;
    form_.CurrentFrame_NumberEdit->SetValue(frame);
    form_.TimeListGrid->ScrollInView(frame + 1, -1);
    RefreshAfterSelection();
}

void TTimeLineView::SetLayer(int layer) {
    if (layer == current_layer_ || layer < 0 || layer > LastLayerCell())
        return;
    current_layer_ = layer;
    form_.TimeListGrid->ScrollInView(-1, layer + 1);
    RefreshAfterSelection();
}

void TTimeLineView::RefreshAfterSelection() {
    form_.TimeListGrid->viewport()->update();
    form_.RedrawScreen();
    form_.CanvasViewer().RepaintOverlay();
    ShowSpriteUserData();
    if (!form_.DocumentActions().SceneMode()) {
        if (CSpriteBase* sprite = CurrentSprite()) {
            RefreshKeyFrameEditors(sprite);
            ShowSpriteInfo(sprite);
        }
    }
}

CSpriteBase* TTimeLineView::SpriteAtLayer(int layer) const {
    CSpriteAnimation* animation = CurrentAnimation();
    return animation ? animation->ChildAt(layer) : nullptr;
}

CSpriteBase* TTimeLineView::CurrentSprite() const { return SpriteAtLayer(current_layer_); }

bool TTimeLineView::HasSpriteAt(int layer) const { return SpriteAtLayer(layer) != nullptr; }

int TTimeLineView::SpriteStateAt(int layer, int frame) const {
    const CSpriteBase* sprite = SpriteAtLayer(layer);
    return sprite ? sprite->GetStateAt(frame) : 0;
}

void TTimeLineView::GridCellAt(int x, int y, int* layer, int* frame) const {
    int col = -1, row = -1;
    if (!form_.TimeListGrid->MouseToCell(QPoint(x, y), col, row))
        col = row = -1;
    if (layer)
        *layer = row - 1;
    if (frame)
        *frame = col - 1;
}

int TTimeLineView::LayerAt(int x, int y) const {
    int layer = -2;
    GridCellAt(x, y, &layer, nullptr);
    return layer;
}

bool TTimeLineView::DeleteLayer(int layer) {
    CSpriteAnimation* animation = CurrentAnimation();
    if (!animation)
        return false;
    animation->DeleteChildAt(layer);
    return true;
}

int TTimeLineView::MoveLayer(int to, int from) {
    CSpriteAnimation* animation = CurrentAnimation();
    return animation ? animation->MoveChild(to, from) : from;
}

void TTimeLineView::ShowSpriteInfo(CSpriteBase* sprite) {
    if (!sprite)
        return;
    TRect r;
    sprite->GetRectAt(r, current_frame_);
    const std::int64_t w = std::int64_t(r.Right) - r.Left;
    const std::int64_t h = std::int64_t(r.Bottom) - r.Top;
    form_.CanvasViewer().ShowSpriteStatus(" X : " + std::to_string(r.Left) + ", Y : " + std::to_string(r.Top) +
                                          ", W : " + std::to_string(w) + ", H : " + std::to_string(h));
}

void TTimeLineView::ShowSpriteUserData() {
    CSpriteBase* sprite = CurrentSprite();
    form_.SpriteUserData_NumberEdit->SetValue(sprite && sprite->IsLeaf() ? sprite->GetTag() : 0);
}

void TTimeLineView::RefreshKeyFrameEditors(CSpriteBase* sprite) {
    if (!sprite)
        return;
    const int frame = current_frame_;
    form_.AlphaBlendRatioNumberEdit->SetValue(sprite->GetAlphaAt(frame));
    // Tenths of a degree, in extended precision, truncated toward zero.
    form_.RotAngle_NumberEdit->SetValue(AngleToTenths(sprite->GetAngleAt(frame)));
    form_.SpriteUserData_NumberEdit->SetValue(sprite->GetTag());
    form_.VisibleKey_CheckBox->setChecked(sprite->keys.IsVisibleAt(frame));
    form_.HFlip_CheckBox->setChecked(sprite->keys.IsHFlipAt(frame));
    form_.VFlip_CheckBox->setChecked(sprite->keys.IsVFlipAt(frame));
    form_.SpriteDrawOpType_ComboBox->setCurrentIndex(sprite->draw_op);
    form_.SpriteHandlingType_ComboBox->setCurrentIndex(sprite->handling_type);
    form_.SpriteInterpolationFilter_ComboBox->setCurrentIndex(sprite->interpolation_filter);
}

void TTimeLineView::DrawCell(QPainter& p, int column, int row, const QRect& rect) {
    const CellBox cell{rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
    const QColor red(255, 0, 0);
    // While a drag is under way a cell may show another row's (and column's) data.
    int shownColumn = column, shownRow = row;
    form_.TimeLineDrags().ShownCell(column, row, shownColumn, shownRow);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);

    // 1. Background.
    if (row != 0)
        Fill(p, cell.left, cell.top, cell.right, cell.bottom, row % 2 ? QColor(238, 238, 238) : Qt::white);
    if (column != 0 && (column - 1) % 5 == 0)
        Fill(p, cell.left, cell.top, cell.right, cell.bottom, QColor(221, 221, 221));

    if (column == 0 && row == 0) {
        // 2. The corner header.
        CellText(p, QString::fromUtf8("スプライト名"), cell.left + 72, cell, cell.right);
        CellText(p, QStringLiteral("No."), cell.left + 4, cell, cell.left + 28);
        DrawVisibleIcon(p, cell.left + 32, cell.top);
        DrawLockIcon(p, cell.left + 52, cell.top);
    } else if (column == 0) {
        // 3. The layer column.
        const QString text = form_.TimeListGrid->Cell(0, shownRow);
        if (!text.isEmpty()) {
            CellText(p, text, cell.left + 72, cell, cell.right - 3);
            CellText(p, QString::number(row - 1) + QStringLiteral(":"), cell.left + 4, cell, cell.left + 28);
        }
        if (const CSpriteBase* sprite = SpriteAtLayer(shownRow - 1)) {
            if (sprite->IsVisible())
                DrawVisibleIcon(p, cell.left + 32, cell.top);
            if (sprite->GetLock())
                DrawLockIcon(p, cell.left + 52, cell.top);
        }
        if (row == current_layer_ + 1) {
            // A frame around (left, top, right - 1, bottom - 1).
            const int r = cell.right - 1, b = cell.bottom - 1;
            Fill(p, cell.left, cell.top, r, cell.top + 1, red);
            Fill(p, cell.left, b - 1, r, b, red);
            Fill(p, cell.left, cell.top, cell.left + 1, b, red);
            Fill(p, r - 1, cell.top, r, b, red);
        }
    } else if (row != 0) {
        // 4. Frame cells.
        const int state = SpriteStateAt(shownRow - 1, shownColumn - 1);
        if (state & 1)
            Fill(p, cell.left, cell.top + 1, cell.right, cell.bottom - 2,
                 state & 2 ? QColor(0, 0, 255) : QColor(128, 128, 128));
        if (state & 4) {
            int top = cell.top, bottom = cell.bottom;
            const int d = (cell.Height() - cell.Width()) / 2;
            if (d > 0) {
                top += d;
                bottom -= d;
            }
            Ellipse(p, cell.left, top, cell.right, bottom, red, QColor(255, 255, 0));
        }
    } else {
        // 5. Frame headers: markers and every fifth frame's number.
        CSpriteAnimation* animation = CurrentAnimation();
        if (animation && !animation->markers.empty() && animation->HasMarkerAt(column - 1))
            Fill(p, cell.left, cell.top, cell.right, cell.bottom, QColor(0, 128, 0));
        if ((column - 1) % 5 == 0) {
            int top = MarkTop(cell), bottom = cell.bottom - 1;
            const int e = (bottom - top - cell.Width()) / 2 + 1;
            if (e > 0) {
                top += e;
                bottom -= e;
            }
            Ellipse(p, cell.left + 1, top, cell.right - 1, bottom, QColor(0, 0, 0), Qt::white);
        }
        FrameNumbers(p, *form_.TimeListGrid, column, cell);
    }

    // 6. Lines.
    Line(p, cell.left, cell.bottom - 1, cell.right, cell.bottom - 1, QColor(0, 0, 0));
    if (column == 0)
        Line(p, cell.right - 1, cell.top, cell.right - 1, cell.bottom, QColor(0, 0, 0));
    // 7. The current frame; in the header only through the mark strip, clear of the numbers.
    if (column != 0 && column == current_frame_ + 1)
        Line(p, cell.left + cell.Width() / 2, row == 0 ? MarkTop(cell) : cell.top, cell.left + cell.Width() / 2,
             cell.bottom, red);
    // 8. The current layer.
    if (column != 0 && row == current_layer_ + 1)
        Line(p, cell.left, cell.top + cell.Height() / 2, cell.right, cell.top + cell.Height() / 2, red);
    // 9. The current frame's triangle in the header's mark strip.
    if (row == 0 && column != 0 && column == current_frame_ + 1) {
        p.setPen(QPen(red, 1));
        p.setBrush(red);
        const int top = MarkTop(cell);
        p.drawPolygon(QPolygon({QPoint(cell.left, top), QPoint(cell.right - 1, top),
                                QPoint(cell.left + cell.Width() / 2, cell.bottom)}));
        p.setBrush(Qt::NoBrush);
    }
    p.restore();
}

void TTimeLineView::MouseDown(Qt::MouseButton button, const QPoint& point) {
    if (button != Qt::LeftButton)
        return;
    int col = -1, row = -1;
    if (!form_.TimeListGrid->MouseToCell(point, col, row))
        return;
    form_.TimeLineDrags().MouseDown(col, row, point.x(), point.y());
    if (col != 0)
        SetFrame(col - 1);
    if (row != 0)
        SetLayer(row - 1);
}

void TTimeLineView::KeyUp(int key) {
    switch (key) {
    case Qt::Key_Left:
        if (current_frame_ > 0)
            SetFrame(current_frame_ - 1);
        break;
    case Qt::Key_Right:
        if (current_frame_ < LastFrameCell())
            SetFrame(current_frame_ + 1);
        break;
    case Qt::Key_Up:
        if (current_layer_ > 0)
            SetLayer(current_layer_ - 1);
        break;
    case Qt::Key_Down:
        if (current_layer_ < LastLayerCell())
            SetLayer(current_layer_ + 1);
        break;
    case Qt::Key_Delete:
        form_.MI_DelKeyFrameClick();
        break;
    default:
        break;
    }
}

void TTimeLineView::PageControlChange() {
    form_.TimeListGrid->viewport()->update();
    form_.RedrawScreen();
}

