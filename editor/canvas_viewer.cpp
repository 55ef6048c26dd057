/*
 * Keeps the canvas picture: an RGB32 screen bitmap sized to ScreenImage, which screen_ wraps row
 * by row so the document renderer draws straight into it. RedrawScreen is the main path: fill with
 * the background colour and picture, wrap again, render the current frame at ViewOrigin and the
 * zoom, report the time, and write the layer names into TimeListGrid. The zoom is 1, 2, 4 or 8
 * from the combo index. origin_ is in scene units, and ViewOrigin adds the canvas tools' running
 * pan to it. Zoom changes and background offsets are saved through the form's settings.
 */
#include "editor/canvas_viewer.h"

#include <QComboBox>
#include <QLineEdit>

#include <algorithm>
#include <list>
#include <memory>

#include "document/sprite_data_module.h"
#include "editor/animation_form.h"
#include "editor/canvas_drops.h"
#include "editor/canvas_tools.h"
#include "editor/canvas_view.h"
#include "editor/draw_grid.h"
#include "editor/image_bitmap.h"
#include "editor/image_canvas.h"
#include "editor/status_bar.h"
#include "editor/timeline_view.h"
#include "imagelib/image_file.h"
#include "platform/clock.h"
#include "platform/message_text.h"
#include "platform/narrowing.h"
#include "platform/prompts.h"

void TCanvasViewer::Start() {
    ResizeScreen();
    // Computed from the widget sizes, so it does not depend on the bitmap just made.
    origin_ = CenteredOrigin();
    background_offset_ = TPoint();
    background_color_ = 0xFFFFFF;
    WrapScreenImage();
    DrawBackground();
    // The first zoom change then treats the old zoom as 1.
    previous_scale_ = 1;
}

// Replacing the bitmap leaves screen_'s row pointers on the old one until WrapScreenImage runs;
// RedrawScreen wraps again each time.
void TCanvasViewer::ResizeScreen() { screen_bitmap_ = QImage(form_.ScreenImage->size(), QImage::Format_RGB32); }

TPoint TCanvasViewer::CenteredOrigin() const {
    const int s = ScaleFactor();
    // Half the sizes in scene units: an 800-wide image and a 600-high overlay at zoom 2 give (200,
    // 150).
    return TPoint(form_.ScreenImage->width() / 2 / s, form_.LinePaintBox->height() / 2 / s);
}

int TCanvasViewer::ScaleFactor() const {
    // An index of -1 (nothing selected) clamps to 0, which is zoom 1.
    const int index = std::clamp(form_.ScaleComboBox->currentIndex(), 0, 3);
    return 1 << index;
}

void TCanvasViewer::SetScaleFactor(int factor) {
    if (factor < 1 || factor > 8)
        return;
    // Only the lowest set bit counts: 8 selects index 3, 6 selects index 1 (zoom 2), and 3 selects
    // index 0.
    for (int bit = 0; bit < 4; ++bit) {
        if (factor & (1 << bit)) {
            form_.ScaleComboBox->setCurrentIndex(bit);
            return;
        }
    }
}

TPoint TCanvasViewer::ViewOrigin() const {
    const TCanvasTools& tools = form_.CanvasTools();
    if (!tools.IsPanning())
        return origin_;
    // Pan points are pixels divided by the zoom, so their difference is in scene units. Example:
    // origin (100,50), start (40,40) and current (55,30) give (115,40).
    const std::int64_t x = std::int64_t(origin_.X) + tools.PanCurrent().X - tools.PanStart().X;
    const std::int64_t y = std::int64_t(origin_.Y) + tools.PanCurrent().Y - tools.PanStart().Y;
    return TPoint(saturate_cast<std::int32_t>(x), saturate_cast<std::int32_t>(y));
}

void TCanvasViewer::WrapScreenImage() {
    // Stores a pointer to each scanline of the bitmap, so it is redone whenever the bitmap may
    // have been replaced.
    screen_.wrap(screen_bitmap_.width(), screen_bitmap_.height());
    for (int y = 0; y < screen_bitmap_.height(); ++y)
        screen_.set_row(reinterpret_cast<std::uint32_t*>(screen_bitmap_.scanLine(y)), y);
}

void TCanvasViewer::DrawBackground() {
    if (screen_bitmap_.isNull())
        return;
    const std::uint32_t fill = TImageCanvas::ColorToPixel(background_color_);
    screen_bitmap_.fill(fill);
    if (background_bitmap_.isNull())
        return;
    const TPoint o = ViewOrigin();
    const std::int64_t s = ScaleFactor();
    const std::int64_t w = background_bitmap_.width(), h = background_bitmap_.height();
    // The picture is centred on the view origin plus the offset, then scaled to canvas pixels.
    // Example: origin X 200, width 100, offset 0 and zoom 2 give left 300 and right 500.
    const std::int64_t left = (std::int64_t(o.X) - w / 2 + background_offset_.X) * s;
    const std::int64_t top = (std::int64_t(o.Y) - h / 2 + background_offset_.Y) * s;
    // The picture stretched by the zoom: each picture pixel covers s x s canvas pixels.
    const std::int64_t x0 = std::max<std::int64_t>(left, 0);
    const std::int64_t x1 = std::min<std::int64_t>(left + w * s, screen_bitmap_.width());
    const std::int64_t y0 = std::max<std::int64_t>(top, 0);
    const std::int64_t y1 = std::min<std::int64_t>(top + h * s, screen_bitmap_.height());
    for (std::int64_t y = y0; y < y1; ++y) {
        const auto* src = reinterpret_cast<const std::uint32_t*>(
            background_bitmap_.constScanLine(int((y - top) / s)));
        auto* dst = reinterpret_cast<std::uint32_t*>(screen_bitmap_.scanLine(int(y)));
        // Each canvas pixel takes picture pixel (x - left) / s, with its alpha byte forced to
        // full.
        for (std::int64_t x = x0; x < x1; ++x)
            dst[x] = 0xFF000000u | src[(x - left) / s];
    }
}

void TCanvasViewer::RedrawScreen() {
    TClock& clock = form_.Clock();
    // The time covers the background and the render, not the layer list below.
    const std::uint32_t t0 = clock.Milliseconds();
    DrawBackground();
    WrapScreenImage();
    const TPoint o = ViewOrigin();
    if (SpriteDataModule)
        SpriteDataModule->RenderCurrent(screen_, o, ScaleFactor(), form_.TimeLine().CurrentFrame());
    ShowRenderTime(clock.Milliseconds() - t0);

    std::list<std::string> names;
    CSpriteAnimation* animation = SpriteDataModule ? SpriteDataModule->Animations.Current() : nullptr;
    if (animation)
        animation->DescribeLayersAtFrame(names, form_.TimeLine().CurrentFrame());
    TDrawGrid* grid = form_.TimeListGrid;
    // Names fill column 0 from row 1. When the grid is too short it grows to six rows past the
    // count, and rows below the last name are emptied. The count is capped at 2^20.
    const int n = int(std::min<std::size_t>(names.size(), 1u << 20));
    if (n >= grid->RowCount())
        grid->SetRowCount(n + 6);
    int row = 1;
    for (const std::string& name : names) {
        if (row >= grid->RowCount())
            break;
        grid->SetCell(0, row++, QString::fromStdString(name));
    }
    for (; row < grid->RowCount(); ++row)
        grid->SetCell(0, row, QString());

    form_.ScreenImage->update();
    form_.LinePaintBox->update();
}

void TCanvasViewer::ShowRenderTime(std::uint32_t ms) {
    // 0 ms gets its own text, which keeps 1000 / ms from dividing by zero; 16 ms shows 62 FPS by
    // integer division.
    if (ms != 0)
        render_status_ = " Rendered : " + std::to_string(ms) + " msec ( " + std::to_string(1000u / ms) + " FPS )";
    else
        render_status_ = " Rendered : 0 msec ( ∞ FPS )";
    // The bar always shows both parts, so each setter keeps the other's last text.
    form_.StatusBar->SetSimpleText(QString::fromStdString(render_status_ + sprite_status_));
}

void TCanvasViewer::ShowSpriteStatus(std::string status) {
    sprite_status_ = std::move(status);
    form_.StatusBar->SetSimpleText(QString::fromStdString(render_status_ + sprite_status_));
}

void TCanvasViewer::ScaleComboBoxSelect() {
    const int W = form_.LinePaintBox->width(), H = form_.LinePaintBox->height();
    const int sOld = std::max(1, previous_scale_);
    const int sNew = ScaleFactor();
    // Keeps the scene point at the box centre in place: a width of 800 going from zoom 1 to 2
    // gives origin X - 400 + 200, a shift of -200.
    const std::int64_t x = std::int64_t(origin_.X) - (W / 2) / sOld + (W / 2) / sNew;
    const std::int64_t y = std::int64_t(origin_.Y) - (H / 2) / sOld + (H / 2) / sNew;
    origin_ = TPoint(saturate_cast<std::int32_t>(x), saturate_cast<std::int32_t>(y));
    RedrawScreen();
    // The zoom is in force even when the settings cannot be written.
    previous_scale_ = sNew;
    form_.SaveSettings();
}

// The canvas counts as focused when SpriteMoveEdit holds focus, which MouseDown gives it.
bool TCanvasViewer::CanvasHasFocus() const { return form_.focusWidget() == form_.SpriteMoveEdit; }

bool TCanvasViewer::WheelDown(Qt::KeyboardModifiers shift) {
    // Returns false without focus, and true whenever focus is held, even if the zoom is already at
    // its limit.
    if (!CanvasHasFocus())
        return false;
    // Ctrl zooms out one step, Shift goes to the next layer, and otherwise the next frame is
    // shown; WheelUp does the reverse.
    if (shift & Qt::ControlModifier) {
        const int index = form_.ScaleComboBox->currentIndex();
        if (index > 0) {
            form_.ScaleComboBox->setCurrentIndex(index - 1);
            ScaleComboBoxSelect();
        }
    } else if (shift & Qt::ShiftModifier) {
        form_.SetLayer(form_.TimeLine().CurrentLayer() + 1);
        form_.TimeListGrid->viewport()->update();
        RedrawScreen();
    } else {
        form_.SetFrame(form_.TimeLine().CurrentFrame() + 1);
        form_.TimeListGrid->viewport()->update();
        RedrawScreen();
    }
    return true;
}

bool TCanvasViewer::WheelUp(Qt::KeyboardModifiers shift) {
    if (!CanvasHasFocus())
        return false;
    if (shift & Qt::ControlModifier) {
        const int index = form_.ScaleComboBox->currentIndex();
        if (index < form_.ScaleComboBox->count() - 1) {
            form_.ScaleComboBox->setCurrentIndex(index + 1);
            ScaleComboBoxSelect();
        }
    } else if (shift & Qt::ShiftModifier) {
        form_.SetLayer(form_.TimeLine().CurrentLayer() - 1);
        form_.TimeListGrid->viewport()->update();
        RedrawScreen();
    } else {
        form_.SetFrame(form_.TimeLine().CurrentFrame() - 1);
        form_.TimeListGrid->viewport()->update();
        RedrawScreen();
    }
    return true;
}

void TCanvasViewer::ScreenScrollBoxResize() {
    ResizeScreen();
    RedrawScreen();
    // repaint draws the overlay at once, where update would only schedule it.
    form_.LinePaintBox->repaint();
}

void TCanvasViewer::MoveBackground(int dx, int dy) {
    // Saturates instead of wrapping at the ends of the range.
    background_offset_ = TPoint(saturate_cast<std::int32_t>(std::int64_t(background_offset_.X) + dx),
                                saturate_cast<std::int32_t>(std::int64_t(background_offset_.Y) + dy));
    RedrawScreen();
    form_.SaveSettings();
}

void TCanvasViewer::BG_UpButtonClick() { MoveBackground(0, -1); }
void TCanvasViewer::BG_DownButtonClick() { MoveBackground(0, 1); }
void TCanvasViewer::BG_LeftButtonClick() { MoveBackground(-1, 0); }
void TCanvasViewer::BG_RightButtonClick() { MoveBackground(1, 0); }

void TCanvasViewer::BG_CenterButtonClick() {
    background_offset_ = TPoint(0, 0);
    RedrawScreen();
    form_.SaveSettings();
}

void TCanvasViewer::BGImageFileOpenExecute() {
    TFileDialogOptions options;
    options.title = "背景画像を開く";
    // The filter offers .bmp, .png and .jpg files.
    options.filter = "画像ファイル|*.bmp;*.png;*.jpg";
    options.default_ext = "*.bmp";
    std::string path;
    if (form_.Prompts().OpenFile(options, path))
        BGImageFileOpenAccept(path);
}

void TCanvasViewer::BGImageFileOpenAccept(const std::string& path) {
    // Cleared before loading, so a failed load leaves no picture.
    background_bitmap_ = QImage();
    QImage opaque;
    try {
        std::unique_ptr<quill::CImage> image;
        try {
            image.reset(quill::LoadImageFile(path, 1));
        } catch (const quill::CErrCodeException& e) {
            // Loader errors are rethrown as a MessageText naming the path.
            throw MessageText(path + ": " + e.GetText());
        }
        QImage bitmap;
        // A null image, a failed copy and a bitmap not in ARGB32 all fail with the same error
        // text.
        if (!image || !CopyImageToBitmap(*image, bitmap) || bitmap.format() != QImage::Format_ARGB32)
            throw MessageText(path + ": " + quill::CErrCodeException(1).GetText());
        // Drawn opaque: the picture's alpha plays no part behind the canvas.
        opaque = QImage(bitmap.size(), QImage::Format_RGB32);
        for (int y = 0; y < bitmap.height(); ++y) {
            const auto* src = reinterpret_cast<const std::uint32_t*>(bitmap.constScanLine(y));
            auto* dst = reinterpret_cast<std::uint32_t*>(opaque.scanLine(y));
            for (int x = 0; x < bitmap.width(); ++x)
                dst[x] = 0xFF000000u | src[x];
        }
    } catch (...) {
        // The old picture is gone: the canvas must not go on showing it.
        RedrawScreen();
        throw;
    }
    background_bitmap_ = std::move(opaque);
    form_.TimeListGrid->viewport()->update();
    RedrawScreen();
}

QImage TCanvasViewer::ComposedCanvas() {
    // Works on a copy, so screen_bitmap_ keeps its own alpha bytes and gains no drag preview or
    // overlay.
    QImage composed = screen_bitmap_.copy();
    // The render may leave any alpha byte; the screen shows the colour only.
    for (int y = 0; y < composed.height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(composed.scanLine(y));
        for (int x = 0; x < composed.width(); ++x)
            row[x] |= 0xFF000000u;
    }
    // The drag preview is drawn over the opaque screen copy first, then the overlay painting
    // through a TImageCanvas on the same image.
    form_.CanvasDrops().DrawDragPreview(composed);
    TImageCanvas canvas(composed);
    form_.LinePaintBoxPaint(canvas);
    return composed;
}

// Schedules a repaint instead of drawing now.
void TCanvasViewer::RepaintOverlay() { form_.LinePaintBox->update(); }
