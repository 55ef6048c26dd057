// The canvas: view transform, redraw, render time, zoom, wheel and background picture.
#include "editor/animation_form.h"

#include <QComboBox>
#include <QLineEdit>
#include <QStatusBar>

#include <algorithm>
#include <list>
#include <memory>

#include "document/sprite_data_module.h"
#include "editor/canvas_drops.h"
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

int TAnimationForm::ScaleFactor() const {
    const int index = std::clamp(ScaleComboBox->currentIndex(), 0, 3);
    return 1 << index;
}

void TAnimationForm::SetScaleFactor(int factor) {
    if (factor < 1 || factor > 8)
        return;
    for (int bit = 0; bit < 4; ++bit) {
        if (factor & (1 << bit)) {
            ScaleComboBox->setCurrentIndex(bit);
            return;
        }
    }
}

TPoint TAnimationForm::ViewOrigin() const {
    if (!FPanning)
        return FViewOrigin;
    const std::int64_t x = std::int64_t(FViewOrigin.X) + FPanCurrent.X - FPanStart.X;
    const std::int64_t y = std::int64_t(FViewOrigin.Y) + FPanCurrent.Y - FPanStart.Y;
    return TPoint(saturate_cast<std::int32_t>(x), saturate_cast<std::int32_t>(y));
}

void TAnimationForm::WrapScreenImage() {
    FScreen.wrap(FScreenBitmap.width(), FScreenBitmap.height());
    for (int y = 0; y < FScreenBitmap.height(); ++y)
        FScreen.set_row(reinterpret_cast<std::uint32_t*>(FScreenBitmap.scanLine(y)), y);
}

void TAnimationForm::DrawBackground() {
    if (FScreenBitmap.isNull())
        return;
    const std::uint32_t fill = TImageCanvas::ColorToPixel(FBackgroundColor);
    FScreenBitmap.fill(fill);
    if (FBackgroundBitmap.isNull())
        return;
    const TPoint o = ViewOrigin();
    const std::int64_t s = ScaleFactor();
    const std::int64_t w = FBackgroundBitmap.width(), h = FBackgroundBitmap.height();
    const std::int64_t left = (std::int64_t(o.X) - w / 2 + FBackgroundOffset.X) * s;
    const std::int64_t top = (std::int64_t(o.Y) - h / 2 + FBackgroundOffset.Y) * s;
    // The picture stretched by the zoom: each picture pixel covers s x s canvas pixels.
    const std::int64_t x0 = std::max<std::int64_t>(left, 0);
    const std::int64_t x1 = std::min<std::int64_t>(left + w * s, FScreenBitmap.width());
    const std::int64_t y0 = std::max<std::int64_t>(top, 0);
    const std::int64_t y1 = std::min<std::int64_t>(top + h * s, FScreenBitmap.height());
    for (std::int64_t y = y0; y < y1; ++y) {
        const auto* src = reinterpret_cast<const std::uint32_t*>(
            FBackgroundBitmap.constScanLine(int((y - top) / s)));
        auto* dst = reinterpret_cast<std::uint32_t*>(FScreenBitmap.scanLine(int(y)));
        for (std::int64_t x = x0; x < x1; ++x)
            dst[x] = 0xFF000000u | src[(x - left) / s];
    }
}

void TAnimationForm::RedrawScreen() {
    const std::uint32_t t0 = clock_->Milliseconds();
    DrawBackground();
    WrapScreenImage();
    const TPoint o = ViewOrigin();
    if (SpriteDataModule)
        SpriteDataModule->RenderCurrent(FScreen, o, ScaleFactor(), TimeLine().CurrentFrame());
    ShowRenderTime(clock_->Milliseconds() - t0);

    std::list<std::string> names;
    CSpriteAnimation* animation = SpriteDataModule ? SpriteDataModule->Animations.Current() : nullptr;
    if (animation)
        animation->DescribeLayersAtFrame(names, TimeLine().CurrentFrame());
    const int n = int(std::min<std::size_t>(names.size(), 1u << 20));
    if (n >= TimeListGrid->RowCount())
        TimeListGrid->SetRowCount(n + 6);
    int row = 1;
    for (const std::string& name : names) {
        if (row >= TimeListGrid->RowCount())
            break;
        TimeListGrid->SetCell(0, row++, QString::fromStdString(name));
    }
    for (; row < TimeListGrid->RowCount(); ++row)
        TimeListGrid->SetCell(0, row, QString());

    ScreenImage->update();
    LinePaintBox->update();
}

void TAnimationForm::ShowRenderTime(std::uint32_t ms) {
    if (ms != 0)
        FRenderStatus = " Rendered : " + std::to_string(ms) + " msec ( " + std::to_string(1000u / ms) + " FPS )";
    else
        FRenderStatus = " Rendered : 0 msec ( ∞ FPS )";
    StatusBar->SetSimpleText(QString::fromStdString(FRenderStatus + FSpriteStatus));
}

void TAnimationForm::ScaleComboBoxSelect() {
    const int W = LinePaintBox->width(), H = LinePaintBox->height();
    const int sOld = std::max(1, FPreviousScale);
    const int sNew = ScaleFactor();
    const std::int64_t x = std::int64_t(FViewOrigin.X) - (W / 2) / sOld + (W / 2) / sNew;
    const std::int64_t y = std::int64_t(FViewOrigin.Y) - (H / 2) / sOld + (H / 2) / sNew;
    FViewOrigin = TPoint(saturate_cast<std::int32_t>(x), saturate_cast<std::int32_t>(y));
    RedrawScreen();
    // The zoom is in force even when the settings cannot be written.
    FPreviousScale = sNew;
    SaveSettings();
}

bool TAnimationForm::CanvasHasFocus() const { return focusWidget() == SpriteMoveEdit; }

bool TAnimationForm::FormMouseWheelDown(Qt::KeyboardModifiers shift) {
    if (!CanvasHasFocus())
        return false;
    if (shift & Qt::ControlModifier) {
        const int index = ScaleComboBox->currentIndex();
        if (index > 0) {
            ScaleComboBox->setCurrentIndex(index - 1);
            ScaleComboBoxSelect();
        }
    } else if (shift & Qt::ShiftModifier) {
        SetLayer(TimeLine().CurrentLayer() + 1);
        TimeListGrid->viewport()->update();
        RedrawScreen();
    } else {
        SetFrame(TimeLine().CurrentFrame() + 1);
        TimeListGrid->viewport()->update();
        RedrawScreen();
    }
    return true;
}

bool TAnimationForm::FormMouseWheelUp(Qt::KeyboardModifiers shift) {
    if (!CanvasHasFocus())
        return false;
    if (shift & Qt::ControlModifier) {
        const int index = ScaleComboBox->currentIndex();
        if (index < ScaleComboBox->count() - 1) {
            ScaleComboBox->setCurrentIndex(index + 1);
            ScaleComboBoxSelect();
        }
    } else if (shift & Qt::ShiftModifier) {
        SetLayer(TimeLine().CurrentLayer() - 1);
        TimeListGrid->viewport()->update();
        RedrawScreen();
    } else {
        SetFrame(TimeLine().CurrentFrame() - 1);
        TimeListGrid->viewport()->update();
        RedrawScreen();
    }
    return true;
}

namespace {
std::int32_t Step(std::int32_t v, int delta) {
    // Saturates instead of wrapping at the ends of the range.
    return saturate_cast<std::int32_t>(std::int64_t(v) + delta);
}
}  // namespace

void TAnimationForm::BG_UpButtonClick() {
    FBackgroundOffset.Y = Step(FBackgroundOffset.Y, -1);
    RedrawScreen();
    SaveSettings();
}

void TAnimationForm::BG_DownButtonClick() {
    FBackgroundOffset.Y = Step(FBackgroundOffset.Y, 1);
    RedrawScreen();
    SaveSettings();
}

void TAnimationForm::BG_LeftButtonClick() {
    FBackgroundOffset.X = Step(FBackgroundOffset.X, -1);
    RedrawScreen();
    SaveSettings();
}

void TAnimationForm::BG_RightButtonClick() {
    FBackgroundOffset.X = Step(FBackgroundOffset.X, 1);
    RedrawScreen();
    SaveSettings();
}

void TAnimationForm::BG_CenterButtonClick() {
    FBackgroundOffset = TPoint(0, 0);
    RedrawScreen();
    SaveSettings();
}

void TAnimationForm::BGImageFileOpenExecute() {
    TFileDialogOptions options;
    options.title = "背景画像を開く";
    options.filter = "画像ファイル|*.bmp;*.png;*.jpg";
    options.default_ext = "*.bmp";
    std::string path;
    if (prompts_->OpenFile(options, path))
        BGImageFileOpenAccept(path);
}

void TAnimationForm::BGImageFileOpenAccept(const std::string& path) {
    FBackgroundBitmap = QImage();
    QImage opaque;
    try {
        std::unique_ptr<quill::CImage> image;
        try {
            image.reset(quill::LoadImageFile(path, 1));
        } catch (const quill::CErrCodeException& e) {
            throw MessageText(path + ": " + e.GetText());
        }
        QImage bitmap;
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
    FBackgroundBitmap = std::move(opaque);
    TimeListGrid->viewport()->update();
    RedrawScreen();
}

QImage TAnimationForm::ComposedCanvas() {
    QImage composed = FScreenBitmap.copy();
    // The render may leave any alpha byte; the screen shows the colour only.
    for (int y = 0; y < composed.height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(composed.scanLine(y));
        for (int x = 0; x < composed.width(); ++x)
            row[x] |= 0xFF000000u;
    }
    canvas_drops_->DrawDragPreview(composed);
    TImageCanvas canvas(composed);
    LinePaintBoxPaint(canvas);
    return composed;
}

