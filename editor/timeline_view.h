// The time line's view of the window: the current frame and layer (changed only through
// SetFrame and SetLayer), the layer lookups the whole window shares, the refresh of the
// key-frame editors, and the drawing and selection of TimeListGrid.
#pragma once

#include <Qt>

class CSpriteBase;
class QPainter;
class QPoint;
class QRect;
class TAnimationForm;

class TTimeLineView {
public:
    explicit TTimeLineView(TAnimationForm& form) : form_(form) {}
    TTimeLineView(const TTimeLineView&) = delete;
    TTimeLineView& operator=(const TTimeLineView&) = delete;

    int CurrentFrame() const { return current_frame_; }
    int CurrentLayer() const { return current_layer_; }
    // Only frames and layers that have a cell; the current one, or one off the grid, does nothing.
    void SetFrame(int frame);
    void SetLayer(int layer);
    // The frame header's height: a strip for the numbers and one for the circles below it.
    int HeaderHeight() const;
    // The last frame and layer that have a cell.
    int LastFrameCell() const;
    int LastLayerCell() const;

    CSpriteBase* SpriteAtLayer(int layer) const;
    CSpriteBase* CurrentSprite() const;
    bool HasSpriteAt(int layer) const;
    int SpriteStateAt(int layer, int frame) const;
    // Layer = row - 1 and frame = column - 1 of the cell under a point of the grid's
    // viewport; -2 in both outside every cell. Either output may be null.
    void GridCellAt(int x, int y, int* layer, int* frame) const;
    int LayerAt(int x, int y) const;
    bool DeleteLayer(int layer);
    int MoveLayer(int to, int from);

    void ShowSpriteInfo(CSpriteBase* sprite);
    void ShowSpriteUserData();
    // The key-frame editors take the sprite's values at the current frame.
    void RefreshKeyFrameEditors(CSpriteBase* sprite);

    void DrawCell(QPainter& painter, int column, int row, const QRect& rect);
    void MouseDown(Qt::MouseButton button, const QPoint& point);
    void KeyUp(int key);
    void PageControlChange();

private:
    // What follows a change of the current frame or layer.
    void RefreshAfterSelection();

    TAnimationForm& form_;
    int current_frame_ = 0;
    int current_layer_ = 0;
};
