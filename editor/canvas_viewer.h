// The canvas and its view: the canvas bitmap and the image that views its rows, the zoom
// and the view origin, the redraw with its render time on the status bar, the wheel, and
// the background picture with its offset.
#pragma once

#include <QImage>
#include <Qt>

#include <cstdint>
#include <string>

#include "imagelib/image.h"
#include "platform/types.h"

class TAnimationForm;

class TCanvasViewer {
public:
    explicit TCanvasViewer(TAnimationForm& form) : form_(form) {}
    TCanvasViewer(const TCanvasViewer&) = delete;
    TCanvasViewer& operator=(const TCanvasViewer&) = delete;

    // The canvas as the window is built: a bitmap of the canvas's size, the origin centred
    // for the starting zoom, no background offset, white behind everything.
    void Start();
    // A new canvas bitmap of the canvas's size (its pixels are drawn by the next redraw).
    void ResizeScreen();
    // The origin that puts the scene origin at the canvas centre for the current zoom.
    TPoint CenteredOrigin() const;

    // 1, 2, 4 or 8 by the zoom box's item.
    int ScaleFactor() const;
    // Selects the zoom item of the lowest set bit of 1..8; other values change nothing.
    void SetScaleFactor(int factor);
    // The origin in force: the stored one moved by a running pan.
    TPoint ViewOrigin() const;
    // The stored origin, without a running pan.
    const TPoint& Origin() const { return origin_; }
    void SetOrigin(const TPoint& origin) { origin_ = origin; }
    int PreviousScale() const { return previous_scale_; }
    void SetPreviousScale(int scale) { previous_scale_ = scale; }

    void WrapScreenImage();
    void DrawBackground();
    void RedrawScreen();
    void ShowRenderTime(std::uint32_t ms);
    // The second half of the status bar text, shown at once.
    void ShowSpriteStatus(std::string status);
    const std::string& RenderStatus() const { return render_status_; }
    const std::string& SpriteStatus() const { return sprite_status_; }

    void ScaleComboBoxSelect();
    // True when the canvas had the focus and the event was taken.
    bool WheelDown(Qt::KeyboardModifiers shift);
    bool WheelUp(Qt::KeyboardModifiers shift);
    bool CanvasHasFocus() const;
    void ScreenScrollBoxResize();

    void BG_UpButtonClick();
    void BG_DownButtonClick();
    void BG_LeftButtonClick();
    void BG_RightButtonClick();
    void BG_CenterButtonClick();
    void BGImageFileOpenExecute();
    void BGImageFileOpenAccept(const std::string& path);
    const TPoint& BackgroundOffset() const { return background_offset_; }
    void SetBackgroundOffset(const TPoint& offset) { background_offset_ = offset; }
    // Null until a picture is loaded; Format_RGB32 once loaded.
    const QImage& BackgroundBitmap() const { return background_bitmap_; }

    // The canvas bitmap, Format_RGB32, and the image that views its rows.
    const QImage& ScreenBitmap() const { return screen_bitmap_; }
    const quill::image32& Screen() const { return screen_; }
    // The canvas bitmap with the overlay drawn over a copy, as the screen shows it.
    QImage ComposedCanvas();
    void RepaintOverlay();

private:
    void MoveBackground(int dx, int dy);

    TAnimationForm& form_;
    TPoint origin_;
    TPoint background_offset_;
    TColor background_color_ = 0xFFFFFF;
    int previous_scale_ = 1;
    QImage background_bitmap_;
    QImage screen_bitmap_;
    quill::image32 screen_;
    std::string render_status_;
    std::string sprite_status_;
};
