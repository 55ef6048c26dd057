/*
 * Backs the texture-cell browser on the form's MediaDrawGrid. Cells are numbered row by row across
 * the grid's columns, and each number is resolved against the document's textures to draw its
 * preview and footer. The selected column and row are kept here, apart from the grid's own
 * selection. Mouse handlers select cells, start drags through the form's canvas drops and place a
 * cell sprite on double-click. Textures come in from the open-file action or from a drop; after
 * each addition UpdateRowCount resizes the grid and refreshes the info label, and load errors
 * become message text.
 */
#include "editor/texture_browser.h"

#include "imagelib/pixel_budget.h"

#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cctype>
#include <new>

#include "document/sprite_data_module.h"
#include "editor/animation_form.h"
#include "editor/bitmap_rect.h"
#include "editor/canvas_drops.h"
#include "editor/drag_objects.h"
#include "editor/draw_grid.h"
#include "editor/exception_guard.h"
#include "editor/timeline_view.h"
#include "imagelib/image.h"
#include "platform/message_text.h"
#include "platform/narrowing.h"
#include "platform/prompts.h"

namespace {

// Resolves global cell n to its texture and writes the cell's index within that texture to
// cellIndex; null without a document or for a negative n.
CImageCell* TextureOfCell(int n, std::int32_t& cellIndex) {
    if (!SpriteDataModule || n < 0)
        return nullptr;
    return SpriteDataModule->Textures.FindCell(n, cellIndex);
}

int CellCount() { return SpriteDataModule ? SpriteDataModule->Textures.CellCount() : 0; }

// The size is zero by zero when there is no image or neither pixel form is present; the direct
// image is checked before the indexed one.
void ImageSize(const quill::CImage* image, std::int32_t& w, std::int32_t& h) {
    w = h = 0;
    if (!image)
        return;
    if (image->image) {
        w = image->image->width;
        h = image->image->height;
    } else if (image->indexed_image) {
        w = image->indexed_image->width;
        h = image->indexed_image->height;
    }
}

// Why a texture file could not be loaded, in the loader's own words.
std::string LoadFailureReason(std::exception_ptr error) {
    // Rethrowing the captured exception lets each loader error type supply its own text; anything
    // unknown gets the generic text.
    try {
        std::rethrow_exception(error);
    } catch (const quill::CErrCodeException& e) {
        return e.GetText();
    } catch (const MessageText& e) {
        return e.what();
    } catch (const std::bad_alloc&) {
        return "Out of memory.";
    } catch (...) {
        return kGenericErrorText;
    }
}

// The cell's pixels without their alpha, as the browser and the drag preview show them.
QImage OpaqueCellImage(const CImageCell& texture, const TRect& cell) {
    if (!texture.image)
        return QImage();
    QImage copy = CopyImageRectToBitmap(cell, *texture.image);
    if (copy.isNull())
        return QImage();
    // Other formats are converted so that each scan line can be read as 32-bit pixels below.
    if (copy.format() != QImage::Format_ARGB32 && copy.format() != QImage::Format_RGB32)
        copy = copy.convertToFormat(QImage::Format_ARGB32);
    QImage opaque(copy.size(), QImage::Format_RGB32);
    if (opaque.isNull())
        return QImage();
    // Setting the top byte to 0xFF makes each pixel fully opaque while keeping its colour bits, so
    // 0x80FF0000 becomes 0xFFFF0000.
    for (int y = 0; y < copy.height(); ++y) {
        const auto* src = reinterpret_cast<const std::uint32_t*>(copy.constScanLine(y));
        auto* dst = reinterpret_cast<std::uint32_t*>(opaque.scanLine(y));
        for (int x = 0; x < copy.width(); ++x)
            dst[x] = 0xFF000000u | src[x];
    }
    return opaque;
}

}  // namespace

QImage CellPreviewImage(int n) {
    std::int32_t index = 0;
    CImageCell* texture = TextureOfCell(n, index);
    if (!texture)
        return QImage();
    // The index from the lookup is searched among the texture's cells; if it is not found, the
    // result is a null image.
    const auto cell = FindCellByIndex(texture->cells, index);
    if (cell == texture->cells.cells.end())
        return QImage();
    return OpaqueCellImage(*texture, *cell);
}

TTextureBrowser::TTextureBrowser(TAnimationForm& form) : form_(form) {}

int TTextureBrowser::SelectedCellNumber() const {
    // Row-major numbering in 64 bits, saturated to int so that a huge row times the column count
    // cannot wrap; row 2, column 1 with 4 columns is cell 9.
    const std::int64_t n = std::int64_t(row_) * form_.MediaDrawGrid->ColCount() + column_;
    return saturate_cast<int>(n);
}

void TTextureBrowser::CellTexts(int n, std::string& title, std::string& size) {
    title = std::to_string(n) + ": ";
    size.clear();
    std::int32_t index = 0;
    // A number at or past the cell count leaves the title as just "n: " and the size empty, and
    // the painter then skips the size line.
    CImageCell* texture = n < CellCount() ? TextureOfCell(n, index) : nullptr;
    if (!texture)
        return;
    std::string name;
    texture->TextureName(name);
    title += name;
    std::int32_t w = 0, h = 0;
    const auto cell = FindCellByIndex(texture->cells, index);
    // An empty cell rect reports w:0 h:0.
    if (cell != texture->cells.cells.end() && !cell->IsEmpty()) {
        w = std::int32_t(cell->Width());
        h = std::int32_t(cell->Height());
    }
    size = "w:" + std::to_string(w) + " h:" + std::to_string(h);
}

void TTextureBrowser::MediaDrawGridDrawCell(QPainter& painter, int column, int row, const QRect& rect) {
    const bool selected = column == column_ && row == row_;
    const QPalette& palette = form_.MediaDrawGrid->palette();
    painter.save();
    painter.fillRect(rect, selected ? palette.highlight() : palette.base());
    const std::int64_t n64 = std::int64_t(row) * form_.MediaDrawGrid->ColCount() + column;
    const int n = saturate_cast<int>(n64);
    if (n < CellCount()) {
        const QImage picture = CellPreviewImage(n);
        // The preview is scaled into the rect above the 20-pixel footer and is drawn only when the
        // cell is taller than that footer.
        if (!picture.isNull() && rect.height() > 20)
            painter.drawImage(QRect(rect.left(), rect.top(), rect.width(), rect.height() - 20), picture);
    }
    // rect.bottom() is inclusive, so bottom() + 1 - 20 puts the footer on the last 20 pixel rows.
    const QRect footer(rect.left(), rect.bottom() + 1 - 20, rect.width(), 20);
    painter.fillRect(footer, selected ? palette.dark() : palette.button());
    std::string title, size;
    CellTexts(n, title, size);
    // The clip keeps a long name inside its own cell; the save and restore around the drawing undo
    // the clip, font and pen.
    painter.setClipRect(footer, Qt::IntersectClip);
    QFont font = painter.font();
    font.setPixelSize(9);
    painter.setFont(font);
    painter.setPen(palette.buttonText().color());
    // Two 10-pixel lines in a 9-pixel font: the title on top and the size below it.
    painter.drawText(QRect(footer.left() + 2, footer.top(), footer.width() - 2, 10),
                     Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(title));
    if (!size.empty())
        painter.drawText(QRect(footer.left() + 2, footer.top() + 10, footer.width() - 2, 10),
                         Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(size));
    painter.restore();
}

bool TTextureBrowser::MediaDrawGridMouseDown(Qt::MouseButton button, int x, int y, bool doubleClick) {
    if (button != Qt::LeftButton)
        return false;
    int col = -1, row = -1;
    const bool onCell = form_.MediaDrawGrid->MouseToCell(QPoint(x, y), col, row);
    // A press off the grid keeps the previous selection.
    if (onCell) {
        column_ = col;
        row_ = row;
        form_.MediaDrawGrid->viewport()->update();
    }
    // A double-click returns false so that no drag begins; the double-click handler does the work.
    if (doubleClick)
        return false;
    std::int32_t index = 0;
    CImageCell* texture = nullptr;
    if (onCell) {
        const int n = SelectedCellNumber();
        if (n < CellCount())
            texture = TextureOfCell(n, index);
    }
    ShowTextureInfo(texture);
    // True only when the press landed on a cell that holds a texture.
    return texture != nullptr;
}

void TTextureBrowser::ShowTextureInfo(const CImageCell* texture) {
    if (!texture) {
        form_.MediaInfo_Label->setText(QStringLiteral("Empty"));
        return;
    }
    std::int32_t w = 0, h = 0;
    // The size shown is that of the whole texture image, not of the selected cell.
    ImageSize(texture->image.get(), w, h);
    form_.MediaInfo_Label->setText(QString::fromStdString(texture->path + " w : " + std::to_string(w) +
                                                          " h : " + std::to_string(h)));
}

void TTextureBrowser::ShowSelectedCell() {
    std::int32_t index = 0;
    const int n = SelectedCellNumber();
    ShowTextureInfo(n < CellCount() ? TextureOfCell(n, index) : nullptr);
}

std::unique_ptr<CMediaDragObject> TTextureBrowser::MediaDrawGridStartDrag() {
    const int n = SelectedCellNumber();
    // The canvas is told which cell is coming before the drag object is made.
    form_.CanvasDrops().BeginCellDrag(n);
    return std::make_unique<CMediaDragObject>(n);
}

void TTextureBrowser::MediaDrawGridEndDrag() { form_.RedrawScreen(); }

void TTextureBrowser::RunCellDrag() {
    std::unique_ptr<CMediaDragObject> object = MediaDrawGridStartDrag();
    auto* drag = new QDrag(form_.MediaDrawGrid);
    drag->setMimeData(EncodeDragObject(*object));
    // Blocks in Qt's drag loop until the drop or the cancel.
    RunDrag(*drag, Qt::CopyAction);
    // The screen is redrawn first; the preview is cleared only after the drag object is released.
    MediaDrawGridEndDrag();
    // The end of the drag object's life: the preview goes and the canvas is redrawn.
    object.reset();
    form_.CanvasDrops().ClearDragPreview();
}

void TTextureBrowser::MediaDrawGridDblClick(int x, int y) {
    int col = -1, row = -1;
    if (!form_.MediaDrawGrid->MouseToCell(QPoint(x, y), col, row))
        return;
    // Computed in 64 bits and checked against the cell count, so a press past the last cell does
    // nothing and the int cast below stays in range.
    const std::int64_t n = std::int64_t(row) * form_.MediaDrawGrid->ColCount() + col;
    if (n >= CellCount())
        return;
    // The new sprite goes at the top-left corner of the current sprite's rect at the current
    // frame, or at 0,0 when no sprite is current.
    TPoint at(0, 0);
    if (CSpriteBase* sprite = form_.CurrentSprite()) {
        TRect r;
        sprite->GetRectAt(r, form_.TimeLine().CurrentFrame());
        at = TPoint(r.Left, r.Top);
    }
    form_.PlaceCellSprite(at.X, at.Y, int(n));
}

void TTextureBrowser::SelectMediaCell(int column, int row) {
    TDrawGrid* grid = form_.MediaDrawGrid;
    // A column or row off the grid leaves that coordinate as it was.
    if (column >= 0 && column < grid->ColCount())
        column_ = column;
    if (row >= 0 && row < grid->RowCount())
        row_ = row;
    // The selected cell scrolls into view, as the grid's own selection does.
    const int pitch = grid->DefaultRowHeight() + grid->GridLineWidth();
    // Each row takes its height plus one grid line; 64-pixel rows with 1-pixel lines put row 3 at
    // 3 * 65 = 195.
    const int top = row_ * pitch;
    QScrollBar* bar = grid->verticalScrollBar();
    const int view = grid->viewport()->height();
    // Scrolls up just enough to show the row's top or down just enough to show its bottom; a row
    // already in view does not move.
    if (top < bar->value())
        bar->setValue(top);
    else if (top + grid->DefaultRowHeight() > bar->value() + view)
        bar->setValue(top + grid->DefaultRowHeight() - view);
    grid->viewport()->update();
}

void TTextureBrowser::MediaPanelResize() {
    TDrawGrid* grid = form_.MediaDrawGrid;
    // Each column takes its width plus a 1-pixel line, less one pixel of border; a 331-pixel grid
    // with 64-pixel columns gets 330 / 65 = 5 columns.
    grid->SetColCount((grid->width() - 1) / (grid->DefaultColWidth() + 1));
    UpdateRowCount();
}

void TTextureBrowser::UpdateRowCount() {
    TDrawGrid* grid = form_.MediaDrawGrid;
    const int cols = grid->ColCount();
    // The larger of 300 / cols + 1 and the rows needed for every cell, rounded up; 5 columns and
    // 12 cells give max(61, 3) = 61.
    const int rows = std::max(300 / cols + 1, (CellCount() + cols - 1) / cols);
    if (rows != grid->RowCount())
        grid->SetRowCount(rows);
    grid->viewport()->update();
    // The textures changed: the selected cell may now hold another one, or none.
    ShowSelectedCell();
}

bool TTextureBrowser::IsImageFileName(const std::string& path) {
    // A dot inside a directory name does not count; only a dot after the last slash starts the
    // extension.
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    // The extension keeps its dot and is lower-cased, so "A.PNG" matches ".png".
    std::string ext = path.substr(dot);
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".bmp" || ext == ".png" || ext == ".jpg" || ext == ".jpe" || ext == ".jpeg";
}

void TTextureBrowser::AddImageFileOpenExecute() {
    TFileDialogOptions options;
    options.title = "画像ファイルを追加する";
    options.filter = "画像ファイル|*.bmp;*.png;*.jpg;*.jpe;*.jpeg";
    std::string path;
    if (form_.Prompts().OpenFile(options, path))
        AddImageFileOpenAccept(path);
}

void TTextureBrowser::AddImageFileOpenAccept(const std::string& path) {
    // A path that is already loaded only shows a message, and nothing is added.
    if (IsTextureLoaded(path)) {
        form_.Prompts().MessageBox(path + "は既に読み込まれています。", "重複読込み", TMessageButtons::Ok);
        return;
    }
    try {
        AddTextureFile(path);
    } catch (...) {
        // Any load error is rethrown as message text prefixed with the path, so UpdateRowCount
        // does not run after a failure.
        throw MessageText(path + ": " + LoadFailureReason(std::current_exception()));
    }
    UpdateRowCount();
}

bool TTextureBrowser::IsTextureLoaded(const std::string& path) const {
    return SpriteDataModule && SpriteDataModule->Textures.ContainsPath(path);
}

void TTextureBrowser::AddTextureFile(const std::string& path) {
    // Without a document nothing happens, and a duplicate path is ignored, so the drop handler can
    // call this for every file.
    if (SpriteDataModule && !IsTextureLoaded(path)) {
        SpriteDataModule->Textures.AddTexture(path);
        // Saved with the project, so closing must ask about it.
        SpriteDataModule->SetModified();
    }
}

void TTextureBrowser::WMDropFiles(const std::vector<std::string>& paths) {
    // Everything one drop decodes shares one pixel budget.
    quill::CPixelBudgetScope budget;
    std::string failures;
    for (const std::string& path : paths) {
        // Files with other extensions are skipped without any report.
        if (!IsImageFileName(path))
            continue;
        try {
            AddTextureFile(path);
        } catch (...) {
            // Each failure adds its own line, and the loop goes on with the next path.
            failures += "\n" + path + ": " + LoadFailureReason(std::current_exception());
        }
    }
    // Runs once for the whole drop, after every file, even when all of them failed.
    UpdateRowCount();
    if (!failures.empty())
        form_.Prompts().ErrorBox("次のファイルを読み込めませんでした。" + failures, ApplicationTitle());
}
