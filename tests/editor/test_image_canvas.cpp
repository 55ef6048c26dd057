// The overlay canvas over a QImage: line ends, pen modes, dots and the focus rectangle.
#include <gtest/gtest.h>

#include <QImage>

#include <set>
#include <utility>

#include "editor/image_canvas.h"
#include "editor/qt_prompts.h"

namespace {

QImage Blank(int w, int h, std::uint32_t fill) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(fill);
    return image;
}

std::uint32_t At(const QImage& image, int x, int y) {
    // Reads the raw 32-bit value, so the tests compare 0xAARRGGBB words exactly.
    return reinterpret_cast<const std::uint32_t*>(image.constScanLine(y))[x];
}

// Collects every pixel differing from the fill, so a test can state the exact set a drawing
// touched.
std::set<std::pair<int, int>> Changed(const QImage& image, std::uint32_t fill) {
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (At(image, x, y) != fill)
                out.insert({x, y});
    return out;
}

}  // namespace

TEST(ImageCanvas, ColourToPixelSwapsRedAndBlue) {
    // Colours are 0xBBGGRR and come out opaque 0xAARRGGBB: 0x0000FF is red, 0xFFFF0000.
    EXPECT_EQ(TImageCanvas::ColorToPixel(0x0000FF), 0xFFFF0000u);
    EXPECT_EQ(TImageCanvas::ColorToPixel(0xF0CAA6), 0xFFA6CAF0u);
    EXPECT_EQ(TImageCanvas::ColorToPixel(0xC0C0C0), 0xFFC0C0C0u);
}

TEST(ImageCanvas, OnePixelLinesLeaveOutTheirEndPixel) {
    struct Case {
        TPoint from, to;
        std::set<std::pair<int, int>> pixels;
    } cases[] = {
        {TPoint(1, 1), TPoint(5, 1), {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {TPoint(5, 1), TPoint(1, 1), {{5, 1}, {4, 1}, {3, 1}, {2, 1}}},
        {TPoint(2, 0), TPoint(2, 3), {{2, 0}, {2, 1}, {2, 2}}},
        {TPoint(0, 0), TPoint(3, 3), {{0, 0}, {1, 1}, {2, 2}}},
        {TPoint(3, 3), TPoint(3, 3), {}},
        {TPoint(-2, 1), TPoint(2, 1), {{0, 1}, {1, 1}}},
    };
    for (const Case& c : cases) {
        QImage image = Blank(8, 8, 0xFFFFFFFFu);
        TImageCanvas canvas(image);
        canvas.Pen.Color = 0x000000;
        canvas.MoveTo(c.from.X, c.from.Y);
        canvas.LineTo(c.to.X, c.to.Y);
        EXPECT_EQ(canvas.PenPos(), c.to);
        EXPECT_EQ(Changed(image, 0xFFFFFFFFu), c.pixels) << c.from.X << "," << c.from.Y;
    }
}

TEST(ImageCanvas, PenModesTable) {
    const std::uint32_t ground = 0xFF123456u;
    struct Case {
        TPenMode mode;
        TColor colour;
        std::uint32_t once, twice;
    } cases[] = {
        {TPenMode::Copy, 0x0000FF, 0xFFFF0000u, 0xFFFF0000u},
        {TPenMode::Xor, 0xFFFFFF, 0xFFEDCBA9u, ground},
        {TPenMode::Xor, 0x0000FF, 0xFFED3456u, ground},
        {TPenMode::NotXor, 0xC0C0C0, 0xFF2D0B69u, ground},
    };
    for (const Case& c : cases) {
        QImage image = Blank(4, 1, ground);
        TImageCanvas canvas(image);
        canvas.Pen.Mode = c.mode;
        canvas.Pen.Color = c.colour;
        canvas.MoveTo(0, 0);
        canvas.LineTo(2, 0);
        EXPECT_EQ(At(image, 0, 0), c.once);
        // Pixel 2 is the line's end and is never drawn.
        EXPECT_EQ(At(image, 2, 0), ground);
        canvas.MoveTo(0, 0);
        canvas.LineTo(2, 0);
        EXPECT_EQ(At(image, 1, 0), c.twice);
    }
}

TEST(ImageCanvas, DottedLinesAndPolylines) {
    QImage image = Blank(10, 3, 0xFFFFFFFFu);
    TImageCanvas canvas(image);
    canvas.Pen.Style = TPenStyle::Dot;
    canvas.MoveTo(0, 0);
    canvas.LineTo(9, 0);
    // Dot style draws every other pixel from the start; 9 is the end and is left out, so 0, 2, 4,
    // 6 and 8 remain.
    EXPECT_EQ(Changed(image, 0xFFFFFFFFu), (std::set<std::pair<int, int>>{{0, 0}, {2, 0}, {4, 0}, {6, 0}, {8, 0}}));

    QImage second = Blank(6, 6, 0xFFFFFFFFu);
    TImageCanvas poly(second);
    const TPoint points[] = {TPoint(1, 1), TPoint(4, 1), TPoint(4, 4), TPoint(1, 4), TPoint(1, 1)};
    poly.MoveTo(5, 5);
    // Each segment leaves out its end, which is the next segment's start and, for the last, the
    // first point, so the 3 x 3 square's perimeter is drawn as 12 pixels, none twice; Polyline
    // leaves PenPos where MoveTo put it.
    poly.Polyline(points);
    EXPECT_EQ(poly.PenPos(), TPoint(5, 5));
    // A closed outline: every border pixel once, the inside untouched.
    EXPECT_EQ(Changed(second, 0xFFFFFFFFu).size(), 12u);
    EXPECT_EQ(At(second, 2, 2), 0xFFFFFFFFu);
}

TEST(ImageCanvas, FocusRectangleTwiceRestoresThePixels) {
    for (TRect r : {TRect(1, 1, 7, 5), TRect(0, 0, 1, 1), TRect(2, 2, 3, 6), TRect(-3, -2, 20, 20)}) {
        QImage image = Blank(9, 7, 0xFF808080u);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x)
                reinterpret_cast<std::uint32_t*>(image.scanLine(y))[x] = 0xFF000000u | std::uint32_t(x * 20 + y);
        const QImage before = image.copy();
        TImageCanvas canvas(image);
        canvas.DrawFocusRect(r);
        // Right and Bottom are exclusive; the rectangle from (-3, -2) to (20, 20) has its whole
        // frame outside the 9 x 7 image, so only those with Left >= 0 must change something.
        if (r.Left >= 0) {
            EXPECT_NE(image, before);
        }
        // Only the frame changes, and only by inversion.
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x) {
                const bool onFrame = (x == r.Left || x == r.Right - 1 || y == r.Top || y == r.Bottom - 1) &&
                                     x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
                const std::uint32_t a = At(image, x, y), b = At(before, x, y);
                if (!onFrame) {
                    EXPECT_EQ(a, b);
                } else {
                    // A frame pixel may be skipped by a dotted pattern, but if drawn it is
                    // inverted in RGB, which is why a second DrawFocusRect restores the image.
                    EXPECT_TRUE(a == b || a == (b ^ 0x00FFFFFFu));
                }
            }
        canvas.DrawFocusRect(r);
        EXPECT_EQ(image, before);
    }
}

TEST(ImageCanvas, FarAwayLinesAreClippedNotWalked) {
    QImage image = Blank(16, 16, 0xFFFFFFFFu);
    TImageCanvas canvas(image);
    canvas.MoveTo(-2000000000, 8);
    canvas.LineTo(2000000000, 8);
    // A default pen draws opaque black in Copy mode; the line crosses the image at row 8.
    EXPECT_EQ(At(image, 8, 8), 0xFF000000u);
    // No checks follow: these calls must return without walking billions of pixels or overflowing.
    canvas.MoveTo(INT32_MIN, INT32_MIN);
    canvas.LineTo(INT32_MAX, INT32_MIN);
    canvas.DrawFocusRect(TRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX));
}

TEST(QtPrompts, FilterTextsBecomeQtNameFilters) {
    // Pairs separated by | become "text (patterns)" joined by ;;, with ; turned into spaces; a
    // trailing parenthesised group in the text is replaced, an earlier one such as (PhotoShop) is
    // kept.
    EXPECT_EQ(TQtPrompts::QtFilter("画像ファイル|*.bmp;*.png;*.jpg"), "画像ファイル (*.bmp *.png *.jpg)");
    EXPECT_EQ(TQtPrompts::QtFilter("samlファイル(*.saml)|*.saml"), "samlファイル (*.saml)");
    EXPECT_EQ(TQtPrompts::QtFilter("PSD (PhotoShop) ファイル (*.psd)|*.psd"), "PSD (PhotoShop) ファイル (*.psd)");
    EXPECT_EQ(TQtPrompts::QtFilter("Bilder (*.bmp; *.png)|*.bmp;*.png|(*.x)|*.x"), "Bilder (*.bmp *.png);; (*.x)");
    EXPECT_EQ(TQtPrompts::QtFilter("A|*.a|B|*.b;*.c"), "A (*.a);;B (*.b *.c)");
    EXPECT_EQ(TQtPrompts::QtFilter(""), "");
}

// Wide solid pens along an axis cover a band Width pixels across that reaches past both
// ends by the half width, so a closed outline has full corners.
TEST(ImageCanvas, WideAxisLinesAreBandsWithSquareEnds) {
    struct Case {
        int width;
        TPoint from, to;
        int left, top, right, bottom;  // inclusive
    } cases[] = {
        {3, TPoint(3, 5), TPoint(9, 5), 2, 4, 10, 6},
        {3, TPoint(9, 5), TPoint(3, 5), 2, 4, 10, 6},
        {2, TPoint(3, 5), TPoint(9, 5), 3, 5, 10, 6},
        {3, TPoint(4, 2), TPoint(4, 8), 3, 1, 5, 9},
        {2, TPoint(4, 8), TPoint(4, 2), 4, 2, 5, 9},
    };
    for (const Case& c : cases) {
        QImage image = Blank(14, 12, 0xFFFFFFFFu);
        TImageCanvas canvas(image);
        // TPen's fields in order: colour, width, style, mode.
        canvas.Pen = TPen{0x0000FF, c.width, TPenStyle::Solid, TPenMode::Copy};
        canvas.MoveTo(c.from.X, c.from.Y);
        canvas.LineTo(c.to.X, c.to.Y);
        std::set<std::pair<int, int>> want;
        for (int y = c.top; y <= c.bottom; ++y)
            for (int x = c.left; x <= c.right; ++x)
                want.insert({x, y});
        EXPECT_EQ(Changed(image, 0xFFFFFFFFu), want) << c.width << " from " << c.from.X << "," << c.from.Y;
        // The band's top-left corner holds the pen's colour, red for 0x0000FF.
        EXPECT_EQ(At(image, c.left, c.top), 0xFFFF0000u);
    }
    // A closed outline of width 3 covers its corner pixels and one beyond.
    QImage image = Blank(20, 20, 0xFFFFFFFFu);
    TImageCanvas canvas(image);
    canvas.Pen = TPen{0, 3, TPenStyle::Solid, TPenMode::Copy};
    const TPoint points[] = {TPoint(4, 4), TPoint(15, 4), TPoint(15, 12), TPoint(4, 12), TPoint(4, 4)};
    canvas.Polyline(points);
    // The corners (3, 3) and (16, 13) lie beyond the outline's corners, so the square ends fill
    // them.
    for (QPoint p : {QPoint(3, 3), QPoint(4, 4), QPoint(16, 3), QPoint(16, 13), QPoint(3, 13), QPoint(15, 12)})
        EXPECT_EQ(At(image, p.x(), p.y()), 0xFF000000u) << p.x() << "," << p.y();
    EXPECT_EQ(At(image, 6, 6), 0xFFFFFFFFu);
}
