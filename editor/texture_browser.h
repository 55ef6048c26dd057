// The texture-cell browser: MediaDrawGrid shows every loaded texture as a numbered cell,
// keeps the selected cell, starts cell drags, and adds textures from the add-image action
// and from files dropped on the window.
#pragma once

#include <QImage>
#include <QPoint>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"

class QPainter;
class QRect;
class CMediaDragObject;
class TAnimationForm;
class CImageCell;

// The pixels of global cell n without their alpha; null when the cell does not exist.
QImage CellPreviewImage(int n);

class TTextureBrowser {
public:
    explicit TTextureBrowser(TAnimationForm& form);

    void MediaDrawGridDrawCell(QPainter& painter, int column, int row, const QRect& rect);
    // True when a drag of the pressed cell may begin.
    bool MediaDrawGridMouseDown(Qt::MouseButton button, int x, int y, bool doubleClick);
    std::unique_ptr<CMediaDragObject> MediaDrawGridStartDrag();
    void MediaDrawGridEndDrag();
    void MediaDrawGridDblClick(int x, int y);
    // Runs a whole cell drag through Qt's drag machinery (blocks until it ends).
    void RunCellDrag();

    // Selects the column and, independently, the row when each lies on the grid.
    void SelectMediaCell(int column, int row);
    TPoint SelectedCell() const { return TPoint(column_, row_); }
    int SelectedCellNumber() const;
    // The label under the grid names the selected cell's texture file and its size, or
    // reads "Empty".
    void ShowSelectedCell();

    // Columns from the grid's width; rows enough for every cell; the label follows.
    void MediaPanelResize();
    void UpdateRowCount();

    void AddImageFileOpenExecute();
    void AddImageFileOpenAccept(const std::string& path);
    bool IsTextureLoaded(const std::string& path) const;
    // Throws the loader's error; a path already loaded is skipped.
    void AddTextureFile(const std::string& path);
    // The files of one drop, each by its full path. Image files load; those that fail are
    // reported together in one message, and the others still load.
    void WMDropFiles(const std::vector<std::string>& paths);

    // The two texts of a cell's footer: "n: name" and "w:W h:H" (empty without a texture).
    static void CellTexts(int n, std::string& title, std::string& size);

    // The extensions the image library reads, compared without regard to case.
    static bool IsImageFileName(const std::string& path);

private:
    void ShowTextureInfo(const CImageCell* texture);

    TAnimationForm& form_;
    int column_ = 0;
    int row_ = 0;
};
