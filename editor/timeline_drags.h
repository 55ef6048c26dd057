// The two drags that start and end on the time line: a layer drag moves a layer to another
// position, a time-line drag moves a sprite in time (and possibly to another row). While
// one is under way the grid paints the rows and frames as they will be after the drop;
// the drop changes the model and records one undo step.
#pragma once

#include <memory>
#include <string>

class TAnimationForm;
class TTimeLineDrags;

enum class TDragState { Enter, Move, Leave };

class CTimeLineDragBase {
public:
    virtual ~CTimeLineDragBase() = default;
    virtual const char* ClassName() const = 0;
};

// Layer drag.
class CSpriteDragObject : public CTimeLineDragBase {
public:
    CSpriteDragObject(TTimeLineDrags& owner, int sourceLayer);
    ~CSpriteDragObject() override;
    const char* ClassName() const override { return "CSpriteDragObject"; }
    // False when the row is already the target.
    bool UpdateTarget(int row);

    const int source_layer;
    const int source_row;
    int target_row;

private:
    TTimeLineDrags& owner_;
};

// Time-line drag; cells are (column, row) of the grid.
class CTimeLineDragObject : public CTimeLineDragBase {
public:
    CTimeLineDragObject(TTimeLineDrags& owner, int column, int row);
    ~CTimeLineDragObject() override;
    const char* ClassName() const override { return "CTimeLineDragObject"; }
    // False when the cell is already the current one.
    bool UpdateTarget(int column, int row);

    const int start_column;
    const int start_row;
    int current_column;
    int current_row;

private:
    TTimeLineDrags& owner_;
};

class TTimeLineDrags {
public:
    explicit TTimeLineDrags(TAnimationForm& form);
    ~TTimeLineDrags();

    // Wires the platform drag to the grid: the start past the drag distance, the over,
    // leave and drop events, and the end.
    void Connect();

    // A left press on a cell (from the grid's mouse-down): remembers the cell when a drag
    // may begin from it.
    void MouseDown(int column, int row, int x, int y);
    bool DragMayBegin() const { return press_pending_; }

    // Creates the drag object from the pressed cell; false when no drag may begin.
    bool TimeListGridStartDrag();
    // Answers whether the drop would be accepted; tracks the pointer.
    bool TimeListGridDragOver(const std::string& sourceClass, int x, int y, TDragState state);
    void TimeListGridDragDrop(const std::string& sourceClass, int x, int y);
    // Destroys the drag object, dropped or not.
    void TimeListGridEndDrag();

    void SetSpriteDrag(CSpriteDragObject* drag);
    void SetTimeLineDrag(CTimeLineDragObject* drag);
    CSpriteDragObject* FSpriteDrag = nullptr;
    CTimeLineDragObject* FTimeLineDrag = nullptr;

    // The cell whose data the painted cell shows while a drag is under way.
    void ShownCell(int column, int row, int& shownColumn, int& shownRow) const;

private:
    void DropLayer(int x, int y);
    void DropTimeLine(int x, int y);
    void RunPlatformDrag();

    TAnimationForm& form_;
    std::unique_ptr<CTimeLineDragBase> active_;
    bool press_pending_ = false;
    int press_column_ = -1;
    int press_row_ = -1;
    int press_x_ = 0;
    int press_y_ = 0;
};
