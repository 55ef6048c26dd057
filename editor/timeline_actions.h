// What the user changes from the time line: the visibility and lock toggles of the layer
// column, the popup menu (key frames, sprite deletion, frame markers), the Delete key and
// the double click that edits a coloured polygon's corner colours.
#pragma once

#include <Qt>

class QPoint;
class TAnimationForm;
class TMarkerSet_Form;
class TPolyColorForm;

class TTimeLineActions {
public:
    TTimeLineActions(TAnimationForm& form, TMarkerSet_Form& markerDialog, TPolyColorForm& colorDialog)
        : form_(form), marker_dialog_(markerDialog), color_dialog_(colorDialog) {}
    TTimeLineActions(const TTimeLineActions&) = delete;
    TTimeLineActions& operator=(const TTimeLineActions&) = delete;

    // Point in the grid's viewport; the popup opens at globalPoint. Answers whether the
    // popup was shown.
    bool MouseUp(Qt::MouseButton button, const QPoint& point, const QPoint& globalPoint);
    void DblClick(const QPoint& point);

    void DeleteSpriteClick();
    void AddKeyFrameClick();
    void DelKeyFrameClick();
    void AddMarkerClick();
    void DelMarkerClick();

private:
    void RedrawAfterChange();

    TAnimationForm& form_;
    TMarkerSet_Form& marker_dialog_;
    TPolyColorForm& color_dialog_;
};
