// The overlay over the canvas: guides (grid crosses or a centre cross), the feedback of a
// running canvas drag, the current layer's outline and pivot mark, and the frame of the
// animation's screen. It draws through the platform canvas on the image the screen shows;
// the rendered canvas bitmap is never drawn on.
#pragma once

#include "platform/canvas.h"

class TAnimationForm;

// Sets the four properties of the pen; nothing for a null pen.
void SetupPen(TPen* pen, TColor color, int width, TPenStyle style, TPenMode mode);

// Small crosses at every grid point of the area, the first at first, pitch apart.
void DrawGridCrosses(TCanvas* canvas, TPoint area, int pitch, TPoint first);

class TCanvasOverlay {
public:
    explicit TCanvasOverlay(TAnimationForm& form) : form_(form) {}

    void LinePaintBoxPaint(TCanvas& canvas);
    void DrawGuides(TCanvas& canvas);
    // Focus-dependent colours of the layer outline and the screen frame.
    TColor LayerOutlineColor() const;
    TColor ScreenFrameColor() const;
    // A closed outline through the rectangle's four corners with the current pen.
    static void DrawRectOutline(TCanvas* canvas, const TRect& r);

private:
    TAnimationForm& form_;
};
