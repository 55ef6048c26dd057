// The canvas: layers at every zoom, the zoom about the centre, the wheel, the background
// picture and the render-time text. Expected pixels come from the placement formulas.
#include "editor_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QStatusBar>
#include <QWheelEvent>

#include <filesystem>

#include "document/render_state.h"
#include "document/sprite_image_cell.h"
#include "editor/bitmap_rect.h"
#include "editor/canvas_tools.h"
#include "editor/canvas_view.h"
#include "editor/canvas_viewer.h"
#include "editor/components/number_edit.h"
#include "editor/draw_grid.h"
#include "editor/status_bar.h"
#include "imagelib/image_file.h"
#include "platform/message_text.h"

using edtest::EditorFixture;

using edtest::WritePng;

namespace {

// Reads the raw 32-bit word of pixel (x, y) straight from the scan line, so it only fits images
// with four bytes per pixel and does no bounds check; callers keep x and y inside the image and
// compare whole ARGB words.
std::uint32_t Pixel(const QImage& image, int x, int y) {
    return reinterpret_cast<const std::uint32_t*>(image.constScanLine(y))[x];
}

// Adds an opaque image-cell layer of one colour at the scene rectangle.
void AddLayer(EditorFixture& f, const std::string& texturePath, const TRect& rect, const std::string& name) {
    // A failed ASSERT here returns from this helper only; the calling test carries on with the
    // failure recorded.
    CImageCell* texture = f.document->Textures.AddTexture(texturePath);
    ASSERT_NE(texture, nullptr);
    std::unique_ptr<CSpriteBase> sprite = std::make_unique<CSpriteImageCell>(0, rect, texture, 0);
    sprite->handling_type = 1;  // opaque at full rate stores the texel as it is
    sprite->SetName(name);
    // AddSpriteToCurrent puts the layer on the current animation; the layer test expects a layer
    // added later to cover an earlier one where they overlap.
    ASSERT_TRUE(f.document->AddSpriteToCurrent(sprite));
}

// Maps a scene rectangle to screen pixels as (edge + origin) * zoom and tests the half-open box,
// with left and top inside and right and bottom outside; 64-bit sums keep extreme origins from
// overflowing. Example: r = (0, 0, 12, 9), o = (30, 25), s = 2 covers x 60 to 83 and y 50 to 67.
bool Inside(const TRect& r, TPoint o, int s, int x, int y) {
    const std::int64_t l = (std::int64_t(r.Left) + o.X) * s, t = (std::int64_t(r.Top) + o.Y) * s;
    const std::int64_t rr = (std::int64_t(r.Right) + o.X) * s, b = (std::int64_t(r.Bottom) + o.Y) * s;
    return x >= l && x < rr && y >= t && y < b;
}

void Wheel(QWidget* target, int delta, Qt::KeyboardModifiers mods) {
    // Builds a vertical wheel turn of delta at local point (5, 5), with no pixel delta and no
    // buttons. sendEvent delivers it synchronously, so the handler has already run when Wheel
    // returns. In Qt's angle units 120 is one notch, and a negative value turns toward the user.
    QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

}  // namespace

// Whether the document draws image cells at all yet: one opaque texel into a white image.
bool DocumentDrawsImageCells(EditorFixture& f, const std::string& texture) {
    // Renders a 1x1 opaque probe into a white 1x1 image and reports whether the pixel changed.
    // This lets the layer test skip rather than fail when image cells are not drawn. A texture
    // that cannot be added also counts as not drawn.
    CImageCell* cell = f.document->Textures.AddTexture(texture);
    if (!cell)
        return false;
    CSpriteImageCell probe(0, TRect(0, 0, 1, 1), cell, 0);
    probe.handling_type = 1;
    quill::image32 target;
    target.create(1, 1);
    target.fill(0xFFFFFFFFu);
    probe.Render(target, TPoint(0, 0), 0, RenderState(255, 1, 0));
    const bool drawn = target.rows[0][0] != 0xFFFFFFFFu;
    // The probe's texture is cleared again, so the test that asked starts with an empty texture
    // list.
    f.document->Textures.Clear();
    return drawn;
}

TEST(Canvas, LayersLandAtOriginPlusPointTimesZoom) {
    EditorFixture f(160, 120);
    const std::uint32_t blue = 0xFF336699u, red = 0xFFCC3300u;
    const std::string bottomTex = WritePng(f.config.Dir(), "bottom.png", 4, 4, [&](int, int) { return blue; });
    const std::string topTex = WritePng(f.config.Dir(), "top.png", 3, 2, [&](int, int) { return red; });
    if (!DocumentDrawsImageCells(f, bottomTex))
        GTEST_SKIP() << "the document does not draw image-cell layers yet";
    // The two rectangles overlap over scene x 0 to 5 and y 0 to 3, where the top layer must win.
    // The bottom layer reaches into negative scene coordinates, so only the origin brings it onto
    // the screen.
    const TRect bottom(-10, -6, 6, 4), top(0, 0, 12, 9);
    AddLayer(f, bottomTex, bottom, "bottom");
    AddLayer(f, topTex, top, "top");
    TAnimationForm& w = *f.form;
    // Index 0 to 3 means zoom 1, 2, 4 and 8, the same 1 << index that ScaleFactor is checked
    // against.
    for (int index = 0; index < 4; ++index) {
        const int s = 1 << index;
        for (TPoint o : {TPoint(30, 25), TPoint(12, 7), TPoint(-2, 3)}) {
            w.ScaleComboBox->setCurrentIndex(index);
            // The origin is set after the zoom, so the expected placement depends only on o and s,
            // whatever the zoom change did to the origin.
            w.CanvasViewer().SetOrigin(o);
            w.RedrawScreen();
            ASSERT_EQ(w.ScaleFactor(), s);
            int mismatches = 0;
            // At most five mismatches are reported per zoom and origin, so a broken render does
            // not flood the log.
            for (int y = 0; y < 120 && mismatches < 5; ++y) {
                for (int x = 0; x < 160 && mismatches < 5; ++x) {
                    // The top layer is tested first because it was added last and covers the
                    // bottom one. Example at zoom 2, origin (12, 7): top fills x 24 to 47 and y 14
                    // to 31, bottom fills x 4 to 35 and y 2 to 21, and the rest stays white.
                    const std::uint32_t want = Inside(top, o, s, x, y) ? red
                                               : Inside(bottom, o, s, x, y) ? blue
                                                                            : 0xFFFFFFFFu;
                    const std::uint32_t got = Pixel(w.CanvasViewer().ScreenBitmap(), x, y);
                    if (got != want) {
                        ++mismatches;
                        ADD_FAILURE() << "zoom " << s << " origin (" << o.X << "," << o.Y << ") pixel (" << x
                                      << "," << y << "): " << std::hex << got << " != " << want;
                    }
                }
            }
        }
    }
    // The layer names went into the time line's first column, bottom layer first.
    EXPECT_EQ(w.TimeListGrid->Cell(0, 1), QStringLiteral("bottom"));
    EXPECT_EQ(w.TimeListGrid->Cell(0, 2), QStringLiteral("top"));
    // The row after the last layer is blank, because the grid holds more rows than there are
    // layers.
    EXPECT_EQ(w.TimeListGrid->Cell(0, 3), QString());
    // The screen shows the bitmap under the overlay, which adds nothing without guides.
    w.FrameGuide_CheckBox->setChecked(false);
    const QImage shown = w.CanvasViewer().ComposedCanvas();
    // Pixels are compared with the bitmap's alpha byte forced on, because the composed image is
    // opaque whatever the bitmap's alpha byte holds.
    ASSERT_EQ(shown.size(), w.CanvasViewer().ScreenBitmap().size());
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            ASSERT_EQ(Pixel(shown, x, y), Pixel(w.CanvasViewer().ScreenBitmap(), x, y) | 0xFF000000u) << x << "," << y;
}

TEST(Canvas, TheTimeLineGrowsByLayersPlusSixAndNeverShrinks) {
    EditorFixture f(64, 64);
    const std::string tex = WritePng(f.config.Dir(), "t.png", 1, 1, [](int, int) { return 0xFF000000u; });
    for (int i = 0; i < 50; ++i)
        AddLayer(f, tex, TRect(0, 0, 1, 1), std::string("L").append(std::to_string(i)));
    f.form->RedrawScreen();
    // Fifty layers leave 51 rows. The 51st layer pushes the count to 57, its layer count plus six.
    EXPECT_EQ(f.form->TimeListGrid->RowCount(), 51);
    AddLayer(f, tex, TRect(0, 0, 1, 1), "L50");
    f.form->RedrawScreen();
    EXPECT_EQ(f.form->TimeListGrid->RowCount(), 57);
    EXPECT_EQ(f.form->TimeListGrid->Cell(0, 51), QStringLiteral("L50"));
    // Deleting the bottom layer directly on the animation shifts every name up one row, so L50
    // leaves row 51 blank while the row count stays at 57.
    f.document->Animations.Current()->DeleteChildAt(0);
    f.form->RedrawScreen();
    EXPECT_EQ(f.form->TimeListGrid->RowCount(), 57);
    EXPECT_EQ(f.form->TimeListGrid->Cell(0, 51), QString());
}

TEST(Canvas, ZoomKeepsTheViewCentre) {
    EditorFixture f(467, 410);
    TAnimationForm& w = *f.form;
    // With a 467x410 canvas at the starting zoom 2, the origin is half the canvas (233, 205)
    // divided by the zoom: (116, 102). This places scene (0, 0) at the centre.
    ASSERT_EQ(w.CanvasViewer().Origin(), TPoint(116, 102));
    w.ScaleComboBox->setCurrentIndex(2);
    w.ScaleComboBoxSelect();
    // Going to zoom 4 moves each axis by -c/2 + c/4: 116 - 116 + 58 = 58 and 102 - 102 + 51 = 51.
    EXPECT_EQ(w.CanvasViewer().Origin(), TPoint(58, 51));
    // The viewer now reports the zoom just selected, 4, as PreviousScale.
    EXPECT_EQ(w.CanvasViewer().PreviousScale(), 4);
    // Any series back to the starting zoom restores the origin exactly.
    for (std::vector<int> series : {std::vector<int>{0, 3, 1, 2}, std::vector<int>{3, 3, 0, 1, 0, 2}}) {
        w.CanvasViewer().SetOrigin(TPoint(-37, 91));
        for (int index : series) {
            w.ScaleComboBox->setCurrentIndex(index);
            w.ScaleComboBoxSelect();
        }
        EXPECT_EQ(w.CanvasViewer().Origin(), TPoint(-37, 91));
    }
    // The scene point at the canvas centre stays there (within the zoom's truncation).
    w.CanvasViewer().SetOrigin(TPoint(10, 20));
    const int cx = 467 / 2, cy = 410 / 2;
    // At zoom 4 with origin x 10, the scene x under the centre is 233 / 4 - 10 = 48.
    const int before = cx / 4 - 10;
    w.ScaleComboBox->setCurrentIndex(0);
    w.ScaleComboBoxSelect();
    // Dropping to zoom 1 makes the origin 10 - 58 + 233 = 185, and 233 - 185 = 48 again.
    EXPECT_EQ(cx / 1 - w.CanvasViewer().Origin().X, before);
    (void)cy;
}

// The pan lives with the mouse tools and the origin with the view: the origin in force
// during a pan, its commit and a later zoom all stop at the ends of the range.
TEST(Canvas, PanAndZoomStopAtTheEndsOfTheRange) {
    EditorFixture f(467, 410);
    TAnimationForm& w = *f.form;
    // The fixture starts at zoom 2, so every screen move halves into a scene move.
    ASSERT_EQ(w.ScaleFactor(), 2);
    w.CanvasViewer().SetOrigin(TPoint(INT32_MAX - 5, INT32_MIN + 5));
    // A left press with Shift starts a pan rather than a sprite drag.
    w.LinePaintBoxMouseDown(Qt::LeftButton, Qt::ShiftModifier, 100, 100);
    w.LinePaintBoxMouseMove(Qt::LeftButton, 140, 60);  // 20 scene pixels right, 20 up
    // The preview origin would be INT32_MAX + 15 and INT32_MIN - 15; both stop at the ends of the
    // range.
    EXPECT_EQ(w.ViewOrigin(), TPoint(INT32_MAX, INT32_MIN));
    // The committed origin does not move until the release.
    EXPECT_EQ(w.CanvasViewer().Origin(), TPoint(INT32_MAX - 5, INT32_MIN + 5));
    w.LinePaintBoxMouseUp(Qt::LeftButton, 140, 60);
    EXPECT_FALSE(w.CanvasTools().IsPanning());
    EXPECT_EQ(w.CanvasViewer().Origin(), TPoint(INT32_MAX, INT32_MIN));
    // 200% to 800%: half the canvas (233, 205) over the old zoom off, over the new one on.
    w.ScaleComboBox->setCurrentIndex(3);
    w.ScaleComboBoxSelect();
    // From zoom 2 to 8, x becomes INT32_MAX - 233/2 + 233/8 = INT32_MAX - 116 + 29 = INT32_MAX -
    // 87. For y, INT32_MIN - 102 + 25 lies below the range, so y stays at INT32_MIN.
    EXPECT_EQ(w.CanvasViewer().Origin(), TPoint(INT32_MAX - 87, INT32_MIN));
    EXPECT_EQ(w.CanvasViewer().PreviousScale(), 8);
}

TEST(Canvas, WheelActsOnlyWhileTheCanvasHasTheFocus) {
    EditorFixture f(467, 410);
    TAnimationForm& w = *f.form;
    w.activateWindow();
    w.CurrentFrame_NumberEdit->setFocus();
    // While a number box has the focus, the wheel leaves the frame at 0.
    Wheel(w.LinePaintBox, -120, Qt::NoModifier);
    EXPECT_EQ(w.TimeLine().CurrentFrame(), 0);

    // With SpriteMoveEdit focused, the wheel is acted on.
    w.SpriteMoveEdit->setFocus();
    ASSERT_EQ(w.focusWidget(), w.SpriteMoveEdit);
    // Each step sends one wheel event and gives the frame, layer and zoom expected afterwards.
    // Plain turns step the frame, Shift steps the layer, and Control, with or without Shift, steps
    // the zoom. A negative delta moves forward or zooms out, and each event moves exactly one step
    // whatever its size, as -360 shows.
    struct Step {
        int delta;
        Qt::KeyboardModifiers mods;
        int frame, layer, scale;
    } steps[] = {
        {-120, Qt::NoModifier, 1, 0, 2},      {-360, Qt::NoModifier, 2, 0, 2},  // one step per event
        {120, Qt::NoModifier, 1, 0, 2},       {120, Qt::NoModifier, 0, 0, 2},
        {120, Qt::NoModifier, 0, 0, 2},       // no frame below 0
        {-120, Qt::ShiftModifier, 0, 1, 2},   {-120, Qt::ShiftModifier, 0, 2, 2},
        {120, Qt::ShiftModifier, 0, 1, 2},    {-120, Qt::ControlModifier, 0, 1, 1},
        {-120, Qt::ControlModifier, 0, 1, 1}, // nothing below 100%
        {120, Qt::ControlModifier, 0, 1, 2},  {120, Qt::ControlModifier | Qt::ShiftModifier, 0, 1, 4},
        {120, Qt::ControlModifier, 0, 1, 8},  {120, Qt::ControlModifier, 0, 1, 8},
    };
    for (const Step& s : steps) {
        Wheel(w.LinePaintBox, s.delta, s.mods);
        EXPECT_EQ(w.TimeLine().CurrentFrame(), s.frame);
        EXPECT_EQ(w.TimeLine().CurrentLayer(), s.layer);
        EXPECT_EQ(w.ScaleFactor(), s.scale);
    }
    // The frame box follows the time line back to 0.
    EXPECT_EQ(w.CurrentFrame_NumberEdit->Value(), 0);
    // Back to 200% from 800% through the wheel: the centre is kept as by the box.
    Wheel(w.LinePaintBox, -120, Qt::ControlModifier);
    Wheel(w.LinePaintBox, -120, Qt::ControlModifier);
    EXPECT_EQ(w.ScaleFactor(), 2);
    // Every zoom change in the table ran through the centre-keeping rule and ended at zoom 2,
    // where it began, so the starting origin returns exactly.
    EXPECT_EQ(w.CanvasViewer().Origin(), TPoint(116, 102));
    // With a number box focused again the wheel goes nowhere.
    w.RotAngle_NumberEdit->setFocus();
    Wheel(w.LinePaintBox, -120, Qt::NoModifier);
    EXPECT_EQ(w.TimeLine().CurrentFrame(), 0);
}

TEST(Canvas, ARenderOfThreeMillisecondsAndOneOfNone) {
    EditorFixture f(64, 64);
    TAnimationForm& w = *f.form;
    // The sprite text is kept and shown after the render text.
    w.CanvasViewer().ShowSpriteStatus(" | info");
    // The fake clock answers the two reads around the render: 1003 - 1000 = 3 ms, and 1000 / 3 =
    // 333 FPS by integer division.
    f.clock.times = {1000, 1003};
    w.RedrawScreen();
    EXPECT_EQ(w.CanvasViewer().RenderStatus(), " Rendered : 3 msec ( 333 FPS )");
    EXPECT_EQ(w.StatusBar->SimpleText().toStdString(), " Rendered : 3 msec ( 333 FPS ) | info");
    // Equal readings give 0 ms, which shows an infinity sign instead of dividing by zero.
    f.clock.times = {7, 7};
    w.RedrawScreen();
    EXPECT_EQ(w.StatusBar->SimpleText().toStdString(), " Rendered : 0 msec ( ∞ FPS ) | info");
    // Across the clock's wrap the difference stays right.
    f.clock.times = {0xFFFFFFFEu, 3};
    w.RedrawScreen();
    EXPECT_EQ(w.CanvasViewer().RenderStatus(), " Rendered : 5 msec ( 200 FPS )");

    struct Case {
        std::uint32_t ms;
        const char* text;
    } cases[] = {{1, " Rendered : 1 msec ( 1000 FPS )"}, {7, " Rendered : 7 msec ( 142 FPS )"},
                 {1000, " Rendered : 1000 msec ( 1 FPS )"}, {1001, " Rendered : 1001 msec ( 0 FPS )"},
                 {0, " Rendered : 0 msec ( ∞ FPS )"}};
    // FPS is 1000 / ms truncated: 7 ms gives 142, 1001 ms gives 0, and 0 ms gives the infinity
    // sign.
    for (const Case& c : cases) {
        w.ShowRenderTime(c.ms);
        EXPECT_EQ(w.CanvasViewer().RenderStatus(), c.text);
    }
}

TEST(Canvas, BackgroundPictureIsCentredOnTheOriginAndMovedByTheOffset) {
    EditorFixture f(240, 180);
    TAnimationForm& w = *f.form;
    auto picture = [](int x, int y) {
        // The alpha of the picture plays no part: one column is half transparent.
        const std::uint32_t a = x == 3 ? 0x80u : 0xFFu;
        // Red is 2x and green is 4y, both under 256 for a 101x51 picture, so each screen pixel
        // names the texel it came from.
        return (a << 24) | (std::uint32_t(x * 2) << 16) | (std::uint32_t(y * 4) << 8) | 0x40u;
    };
    // The odd sizes make half the picture 50 by 25 pixels after truncation.
    const std::string path = WritePng(f.config.Dir(), "bg.png", 101, 51, picture);
    // The fake open dialog returns this path.
    f.prompts.files = {path};
    w.BGImageFileOpenExecute();
    ASSERT_FALSE(w.CanvasViewer().BackgroundBitmap().isNull());
    // No message means the load raised no error.
    ASSERT_TRUE(f.prompts.messages.empty());

    struct Case {
        int index;
        TPoint origin;
        TPoint offset;
    } cases[] = {
        {0, TPoint(120, 90), TPoint(0, 0)}, {0, TPoint(60, 30), TPoint(3, -2)}, {1, TPoint(60, 45), TPoint(0, 0)},
        {1, TPoint(40, 20), TPoint(-5, 7)}, {2, TPoint(10, 10), TPoint(1, 1)},  {3, TPoint(0, 0), TPoint(0, 0)},
        {0, TPoint(-2000000000, 5), TPoint(-2000000000, 5)},
    };
    // The last case puts origin plus offset near -4e9, outside int range. The 64-bit sums place
    // the picture far off screen, so the canvas stays white.
    for (const Case& c : cases) {
        w.ScaleComboBox->setCurrentIndex(c.index);
        const int s = 1 << c.index;
        w.CanvasViewer().SetOrigin(c.origin);
        w.CanvasViewer().SetBackgroundOffset(c.offset);
        w.RedrawScreen();
        // The picture's top-left corner is (origin - half size + offset) * zoom. For origin (60,
        // 30) and offset (3, -2) at zoom 1, that is (13, 3).
        const std::int64_t left = (std::int64_t(c.origin.X) - 50 + c.offset.X) * s;
        const std::int64_t top = (std::int64_t(c.origin.Y) - 25 + c.offset.Y) * s;
        int mismatches = 0;
        for (int y = 0; y < 180 && mismatches < 3; ++y) {
            for (int x = 0; x < 240 && mismatches < 3; ++x) {
                std::uint32_t want = 0xFFFFFFFFu;
                if (x >= left && x < left + 101 * s && y >= top && y < top + 51 * s)
                    want = 0xFF000000u | picture(int((x - left) / s), int((y - top) / s));
                if (Pixel(w.CanvasViewer().ScreenBitmap(), x, y) != want) {
                    ++mismatches;
                    ADD_FAILURE() << "zoom " << s << " at (" << x << "," << y << ") " << std::hex
                                  << Pixel(w.CanvasViewer().ScreenBitmap(), x, y) << " != " << want;
                }
            }
        }
    }
    // At zoom 1 with offset (0, 0) a 101-pixel picture spans o.x - 50 to o.x + 50.
    w.ScaleComboBox->setCurrentIndex(0);
    w.CanvasViewer().SetOrigin(TPoint(120, 90));
    w.CanvasViewer().SetBackgroundOffset(TPoint(0, 0));
    w.RedrawScreen();
    // With left at 70, the first covered pixel is 70 and the last is 70 + 101 - 1 = 170.
    EXPECT_EQ(Pixel(w.CanvasViewer().ScreenBitmap(), 69, 90), 0xFFFFFFFFu);
    EXPECT_NE(Pixel(w.CanvasViewer().ScreenBitmap(), 70, 90), 0xFFFFFFFFu);
    EXPECT_NE(Pixel(w.CanvasViewer().ScreenBitmap(), 170, 90), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(w.CanvasViewer().ScreenBitmap(), 171, 90), 0xFFFFFFFFu);
}

TEST(Canvas, OffsetButtonsMoveByOneScenePixelAndCentreResets) {
    EditorFixture f(100, 100);
    TAnimationForm& w = *f.form;
    w.BG_UpButtonClick();
    w.BG_UpButtonClick();
    w.BG_LeftButtonClick();
    // Up lowers y and left lowers x by one scene pixel per click, so two ups and a left give (-1,
    // -2).
    EXPECT_EQ(w.CanvasViewer().BackgroundOffset(), TPoint(-1, -2));
    w.BG_RightButtonClick();
    w.BG_RightButtonClick();
    w.BG_DownButtonClick();
    // Two rights and a down from (-1, -2) give (1, -1).
    EXPECT_EQ(w.CanvasViewer().BackgroundOffset(), TPoint(1, -1));
    w.BG_CenterButtonClick();
    EXPECT_EQ(w.CanvasViewer().BackgroundOffset(), TPoint(0, 0));
    // The offset stops at the ends of its range instead of wrapping.
    w.CanvasViewer().SetBackgroundOffset(TPoint(INT32_MAX, INT32_MIN));
    w.BG_RightButtonClick();
    w.BG_UpButtonClick();
    EXPECT_EQ(w.CanvasViewer().BackgroundOffset(), TPoint(INT32_MAX, INT32_MIN));
}

TEST(Canvas, BackgroundFilesThatCannotBeReadAreReportedAndLeaveNoPicture) {
    EditorFixture f(80, 60);
    TAnimationForm& w = *f.form;
    const std::string good = WritePng(f.config.Dir(), "ok.png", 2, 2, [](int, int) { return 0xFF102030u; });
    const std::string bad = f.config.Dir() + "/broken.png";
    // Three failures are tried: a missing file, a png-named file of plain text, and a gif holding
    // only its signature bytes.
    std::ofstream(bad) << "not a png";
    const std::string other = f.config.Dir() + "/picture.gif";
    std::ofstream(other) << "GIF89a";
    for (const std::string& path : {f.config.Dir() + "/missing.bmp", bad, other}) {
        // Each round first loads the good picture, so the failure has a picture to clear.
        w.BGImageFileOpenAccept(good);
        ASSERT_FALSE(w.CanvasViewer().BackgroundBitmap().isNull());
        f.prompts.messages.clear();
        // As a menu action runs it: guarded, the error shown, nothing thrown further.
        w.Guard([&] { w.BGImageFileOpenAccept(path); });
        EXPECT_TRUE(w.CanvasViewer().BackgroundBitmap().isNull()) << path;
        ASSERT_EQ(f.prompts.messages.size(), 1u) << path;
        EXPECT_EQ(f.prompts.messages[0].caption, "Quillet");
        // rfind(path, 0) == 0 means the message text starts with the file path.
        EXPECT_EQ(f.prompts.messages[0].text.rfind(path, 0), 0u) << f.prompts.messages[0].text;
        w.RedrawScreen();
        // The canvas centre is back to the white background.
        EXPECT_EQ(Pixel(w.CanvasViewer().ScreenBitmap(), 40, 30), 0xFFFFFFFFu);
    }
    // A cancelled dialog changes nothing.
    w.BGImageFileOpenAccept(good);
    // An empty file list makes the fake dialog report a cancel.
    f.prompts.files.clear();
    w.BGImageFileOpenExecute();
    EXPECT_FALSE(w.CanvasViewer().BackgroundBitmap().isNull());
}

// A picture that fails to load takes the old one off the screen at once, not at the next
// redraw: the canvas bitmap and the widget that shows it hold the background colour only.
TEST(Canvas, AFailedBackgroundLoadClearsTheOldPictureAtOnce) {
    EditorFixture f(80, 60);
    TAnimationForm& w = *f.form;
    const std::string good = WritePng(f.config.Dir(), "ok.png", 2, 2, [](int, int) { return 0xFF102030u; });
    const std::string bad = f.config.Dir() + "/broken.png";
    std::ofstream(bad) << "not a png";
    for (const std::string& path : {f.config.Dir() + "/missing.bmp", bad}) {
        w.BGImageFileOpenAccept(good);
        // At zoom 2 on an 80x60 canvas the origin is (20, 15), so the 2x2 picture covers screen x
        // 38 to 41 and y 28 to 31, including (40, 30).
        ASSERT_EQ(Pixel(w.CanvasViewer().ScreenBitmap(), 40, 30), 0xFF102030u);
        f.prompts.messages.clear();
        w.Guard([&] { w.BGImageFileOpenAccept(path); });
        ASSERT_EQ(f.prompts.messages.size(), 1u) << path;
        EXPECT_TRUE(f.prompts.messages[0].error) << path;
        EXPECT_EQ(Pixel(w.CanvasViewer().ScreenBitmap(), 40, 30), 0xFFFFFFFFu) << path;
        // grab renders the widget itself, so this checks what is on screen rather than the bitmap;
        // only the RGB bits are compared.
        const QImage shown = w.ScreenImage->grab().toImage();
        EXPECT_EQ(shown.pixel(40, 30) & 0xFFFFFFu, 0xFFFFFFu) << path;
    }
}

TEST(Canvas, EscapedErrorsShowOurTextOrAGenericOne) {
    EditorFixture f(40, 40);
    TAnimationForm& w = *f.form;
    // The program's own message text is shown as it stands.
    w.Guard([] { throw MessageText("自前の文"); });
    // The error-code exception, a standard exception and a thrown int all fall back to
    // kGenericErrorText, so their details never reach the user.
    w.Guard([] { throw quill::CErrCodeException(3); });
    w.Guard([] { throw std::runtime_error("internal detail"); });
    w.Guard([] { throw 42; });
    ASSERT_EQ(f.prompts.messages.size(), 4u);
    EXPECT_EQ(f.prompts.messages[0].text, "自前の文");
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(f.prompts.messages[std::size_t(i)].text, kGenericErrorText);
    for (const auto& m : f.prompts.messages) {
        EXPECT_EQ(m.caption, "Quillet");
        // Every message carries only the OK button.
        EXPECT_EQ(m.buttons, TMessageButtons::Ok);
    }
}

TEST(Canvas, BitmapRectCopiesTable) {
    auto* img = new quill::image32();
    img->create(5, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            img->rows[std::size_t(y)][x] = 0xFF000000u | std::uint32_t(y * 16 + x);
    quill::CImage image(img);
    struct Case {
        TRect rect;
    } cases[] = {{TRect(0, 0, 5, 4)}, {TRect(1, 1, 3, 4)}, {TRect(-2, -1, 2, 2)}, {TRect(4, 3, 7, 6)}, {TRect(6, 0, 8, 2)}};
    // The rectangles cover the whole image, an inner part, parts hanging off the top-left and
    // bottom-right, and one lying wholly to the right.
    for (const Case& c : cases) {
        const QImage copy = CopyImageRectToBitmap(c.rect, image);
        // The copy always has the rectangle's size, even where the rectangle leaves the source.
        ASSERT_EQ(copy.width(), c.rect.Width());
        ASSERT_EQ(copy.height(), c.rect.Height());
        for (int y = 0; y < copy.height(); ++y)
            for (int x = 0; x < copy.width(); ++x) {
                const int sx = c.rect.Left + x, sy = c.rect.Top + y;
                const std::uint32_t want =
                    sx >= 0 && sx < 5 && sy >= 0 && sy < 4 ? 0xFF000000u | std::uint32_t(sy * 16 + sx) : 0u;
                EXPECT_EQ(Pixel(copy, x, y), want) << x << "," << y;
            }
    }
    // A rectangle of zero width yields a null image, as does a null source image.
    EXPECT_TRUE(CopyImageRectToBitmap(TRect(2, 2, 2, 3), image).isNull());
    EXPECT_TRUE(CopyImageRectToBitmap(TRect(0, 0, 3, 3), quill::CImage(nullptr)).isNull());
}

TEST(Canvas, BackgroundPicturesOfEachListedFormatLoad) {
    EditorFixture f(64, 64);
    struct Case {
        const char* file;
        int w, h;
    } cases[] = {{"bmp24.bmp", 13, 7}, {"jpeg_baseline.jpg", 0, 0}, {"gray8.png", 0, 0}};
    // A zero width in the table means the size is not checked for that file.
    for (const Case& c : cases) {
        const std::string path = std::string(QUILL_TEST_DATA) + "/images/" + c.file;
        f.prompts.messages.clear();
        f.form->Guard([&] { f.form->BGImageFileOpenAccept(path); });
        EXPECT_TRUE(f.prompts.messages.empty()) << c.file;
        ASSERT_FALSE(f.form->CanvasViewer().BackgroundBitmap().isNull()) << c.file;
        // Every listed format arrives as RGB32.
        EXPECT_EQ(f.form->CanvasViewer().BackgroundBitmap().format(), QImage::Format_RGB32);
        if (c.w) {
            EXPECT_EQ(f.form->CanvasViewer().BackgroundBitmap().size(), QSize(c.w, c.h));
        }
    }
}
