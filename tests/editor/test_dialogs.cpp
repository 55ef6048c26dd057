// The marker dialog and the polygon-colour dialog on their own: their results, their
// texts and colours, and the preview's pixels against the gradient formulas.
#include "editing_support.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cmath>

#include <deque>
#include <functional>

#include "compositing/polygon_colors.h"
#include "editor/canvas_view.h"
#include "editor/components/number_edit.h"
#include "editor/dialogs/marker_dialog.h"
#include "editor/dialogs/polygon_color_dialog.h"

using edtest::WhenShown;

namespace {

struct ColourPrompts : edtest::ScriptedPrompts {
    std::deque<TColor> colours;  // answers of ChooseColor; empty cancels
    std::vector<TColor> offered;
    bool ChooseColor(TColor& colour) override {
        offered.push_back(colour);
        if (colours.empty())
            return false;
        colour = colours.front();
        colours.pop_front();
        return true;
    }
};

void EnterText(TNumberEdit* edit, const char* text) {
    edit->setText(QString::fromUtf8(text));
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(edit, &up);
}

}  // namespace

TEST(MarkerDialog, OkCancelEscapeAndClose) {
    struct Case {
        const char* name;
        std::function<void(TMarkerSet_Form&)> finish;
        bool ok;
    };
    const Case cases[] = {
        {"OK", [](TMarkerSet_Form& d) { d.OK_Button->click(); }, true},
        {"Enter presses the default button",
         [](TMarkerSet_Form& d) {
             QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
             QApplication::sendEvent(d.Value_Edit, &enter);
         },
         true},
        {"Cancel", [](TMarkerSet_Form& d) { d.Cancel_Button->click(); }, false},
        {"Escape",
         [](TMarkerSet_Form& d) {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&d, &escape);
         },
         false},
        {"closing the window", [](TMarkerSet_Form& d) { d.close(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMarkerSet_Form d;
        EXPECT_EQ(d.windowTitle().toStdString(), "マーカー設定");
        d.SetType("種類");
        d.SetValue("a, \"b\"");
        bool focused = false;
        WhenShown([&] {
            focused = d.focusWidget() == d.Type_Edit;
            d.Value_Edit->setText(QStringLiteral("typed"));
            c.finish(d);
        });
        EXPECT_EQ(d.ShowModal(), c.ok);
        EXPECT_TRUE(focused);
        // The texts stay in the edits, whatever the result.
        EXPECT_EQ(d.GetType(), "種類");
        EXPECT_EQ(d.GetValue(), "typed");
    }
}

TEST(MarkerDialog, SettingTheSameTextLeavesTheEditAlone) {
    TMarkerSet_Form d;
    d.SetType("abc");
    d.Type_Edit->setModified(true);
    d.SetType("abc");
    EXPECT_TRUE(d.Type_Edit->isModified());
    d.SetType("abd");
    EXPECT_FALSE(d.Type_Edit->isModified());
    EXPECT_EQ(d.GetType(), "abd");
}

namespace {

// The preview by the formulas: u and v step through 0..255 over the image, each channel is
// interpolated along the top and bottom edges and then between them with products
// (a * b) >> 8, and the result is the gradient times its own opacity over black.
std::uint32_t ModelPreviewPixel(const PolygonColors& c, int x, int y, int w, int h) {
    const int u = x * 256 / w, v = y * 256 / h;
    auto product = [](int a, int b) { return (a * b) >> 8; };
    auto lerp = [&](int a, int b, int t) { return (product(a, 255 - t) + product(b, t)) & 0xFF; };
    int channel[4];
    for (int k = 0; k < 4; ++k) {
        const int shift = 8 * k;
        auto byte = [&](std::uint32_t colour) { return int((colour >> shift) & 0xFF); };
        const int top = lerp(byte(c.tl), byte(c.tr), u);
        const int bottom = lerp(byte(c.bl), byte(c.br), u);
        channel[k] = lerp(top, bottom, v);
    }
    const int alpha = channel[3];
    std::uint32_t out = 0;
    for (int k = 0; k < 3; ++k)
        out |= std::uint32_t((channel[k] * alpha) >> 8) << (8 * k);
    return out;
}

}  // namespace

TEST(PolygonColorDialog, PreviewMatchesTheGradientModel) {
    const PolygonColors cases[] = {
        PolygonColors(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu),
        PolygonColors(0x00FFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu),
        PolygonColors(0xFFFF0000u, 0x8000FF00u, 0x400000FFu, 0xC0123456u),
        PolygonColors(0x01020304u, 0xFEFDFCFBu, 0x7F808182u, 0x00000000u),
    };
    ColourPrompts prompts;
    for (const PolygonColors& c : cases) {
        SCOPED_TRACE(c.tl);
        TPolyColorForm d(prompts);
        d.SetTopLeftColor(c.tl);
        d.SetTopRightColor(c.tr);
        d.SetBottomLeftColor(c.bl);
        d.SetBottomRightColor(c.br);
        d.Redraw();
        const QImage& p = d.Preview();
        ASSERT_EQ(p.width(), 135);
        ASSERT_EQ(p.height(), 132);
        int mismatches = 0;
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < p.width(); ++x)
                mismatches += (p.pixel(x, y) != ModelPreviewPixel(c, x, y, 135, 132));
        EXPECT_EQ(mismatches, 0);
    }

    // The listed points: opaque white previews between 246 and 250 in every channel, with
    // alpha 0; an opacity of 0 at the top-left previews that corner black.
    TPolyColorForm d(prompts);
    d.Redraw();
    for (QPoint at : {QPoint(0, 0), QPoint(134, 0), QPoint(0, 131), QPoint(134, 131), QPoint(67, 66)}) {
        const QRgb px = d.Preview().pixel(at);
        EXPECT_EQ(qAlpha(px), 0);
        for (int channel : {qRed(px), qGreen(px), qBlue(px)}) {
            EXPECT_GE(channel, 246);
            EXPECT_LE(channel, 250);
        }
    }
    // The last column uses u = 254.
    EXPECT_EQ(134 * 256 / 135, 254);
    d.SetTopLeftColor(0x00FFFFFFu);
    d.Redraw();
    EXPECT_EQ(d.Preview().pixel(0, 0), 0u);
}

TEST(PolygonColorDialog, ColoursOpacitiesAndCopies) {
    ColourPrompts prompts;
    TPolyColorForm d(prompts);
    EXPECT_EQ(d.windowTitle().toStdString(), "ポリゴンカラー設定");
    // 0xAARRGGBB in, the corner's TColor (red lowest) and opacity held, the same out.
    d.SetTopLeftColor(0x80102030u);
    EXPECT_EQ(d.FTopLeftColor, 0x302010u);
    EXPECT_EQ(d.FTopLeftAlpha, 0x80);
    EXPECT_EQ(d.TopLeftColor(), 0x80102030u);

    // Opacity edits: 0..255 taken, anything else shows the stored opacity again.
    d.Redraw();
    EnterText(d.TLAlphaNumberEdit, "300");
    EXPECT_EQ(d.FTopLeftAlpha, 0x80);
    EXPECT_EQ(d.TLAlphaNumberEdit->text().toStdString(), "128");
    EnterText(d.TLAlphaNumberEdit, "");
    EXPECT_EQ(d.TLAlphaNumberEdit->text().toStdString(), "128");
    EnterText(d.TLAlphaNumberEdit, "0");
    EXPECT_EQ(d.TopLeftColor(), 0x00102030u);

    // Every copy button copies colour and opacity unchanged to its neighbour.
    struct Copy {
        QPushButton* button;
        std::function<std::uint32_t()> from, to;
        std::function<void(std::uint32_t)> setFrom;
    };
    const std::vector<Copy> copies = {
        {d.TL2TRButton, [&] { return d.TopLeftColor(); }, [&] { return d.TopRightColor(); },
         [&](std::uint32_t c) { d.SetTopLeftColor(c); }},
        {d.TR2TLButton, [&] { return d.TopRightColor(); }, [&] { return d.TopLeftColor(); },
         [&](std::uint32_t c) { d.SetTopRightColor(c); }},
        {d.TL2BLButton, [&] { return d.TopLeftColor(); }, [&] { return d.BottomLeftColor(); },
         [&](std::uint32_t c) { d.SetTopLeftColor(c); }},
        {d.BL2TLButton, [&] { return d.BottomLeftColor(); }, [&] { return d.TopLeftColor(); },
         [&](std::uint32_t c) { d.SetBottomLeftColor(c); }},
        {d.BL2BRButton, [&] { return d.BottomLeftColor(); }, [&] { return d.BottomRightColor(); },
         [&](std::uint32_t c) { d.SetBottomLeftColor(c); }},
        {d.BR2BLButton, [&] { return d.BottomRightColor(); }, [&] { return d.BottomLeftColor(); },
         [&](std::uint32_t c) { d.SetBottomRightColor(c); }},
        {d.TR2BRButton, [&] { return d.TopRightColor(); }, [&] { return d.BottomRightColor(); },
         [&](std::uint32_t c) { d.SetTopRightColor(c); }},
        {d.BR2TRButton, [&] { return d.BottomRightColor(); }, [&] { return d.TopRightColor(); },
         [&](std::uint32_t c) { d.SetBottomRightColor(c); }},
    };
    std::uint32_t colour = 0x11223344u;
    for (const Copy& c : copies) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        c.setFrom(colour);
        c.button->click();
        EXPECT_EQ(c.to(), colour);
        EXPECT_EQ(c.from(), colour);
        colour += 0x01010101u;
    }

    // A panel picks its corner's colour; cancelling the picker leaves it; the preview
    // picks one colour for all four corners, opacities kept.
    d.SetTopLeftColor(0xFF000000u);
    d.SetTopRightColor(0x10000000u);
    d.SetBottomLeftColor(0x20000000u);
    d.SetBottomRightColor(0x30000000u);
    prompts.colours = {0x0000FFu};
    d.TRColor_PanelClick();
    EXPECT_EQ(d.TopRightColor(), 0x10FF0000u);
    d.BLColor_PanelClick();  // cancelled
    EXPECT_EQ(d.BottomLeftColor(), 0x20000000u);
    prompts.colours = {0xFF0000u};
    d.PolyImageClick();
    EXPECT_EQ(prompts.offered.back(), 0u);  // starts from the top-left colour
    EXPECT_EQ(d.TopLeftColor(), 0xFF0000FFu);
    EXPECT_EQ(d.TopRightColor(), 0x100000FFu);
    EXPECT_EQ(d.BottomLeftColor(), 0x200000FFu);
    EXPECT_EQ(d.BottomRightColor(), 0x300000FFu);
}

// OK takes what an opacity box shows, typed without Enter; a text the box refuses shows
// the stored opacity again and the dialog stays open.
TEST(PolygonColorDialog, OkTakesTheTypedOpacity) {
    struct Case {
        const char* name;
        TNumberEdit* TPolyColorForm::*box;
        const char* typed;
        bool pasted;  // set as a paste sets it, past the box's key filter
        bool closes;
        std::uint32_t bottomLeft, topRight;
    };
    const Case cases[] = {
        {"bottom-left 40", &TPolyColorForm::BLAlphaNumberEdit, "40", false, true, 0x28102030u, 0x80405060u},
        {"top-right 0", &TPolyColorForm::TRAlphaNumberEdit, "0", false, true, 0xFF102030u, 0x00405060u},
        {"300 refused", &TPolyColorForm::BLAlphaNumberEdit, "300", false, false, 0xFF102030u, 0x80405060u},
        {"minus refused", &TPolyColorForm::TRAlphaNumberEdit, "-5", true, false, 0xFF102030u, 0x80405060u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColourPrompts prompts;
        TPolyColorForm d(prompts);
        d.SetTopLeftColor(0xFF000000u);
        d.SetBottomRightColor(0xFF000000u);
        d.SetBottomLeftColor(0xFF102030u);
        d.SetTopRightColor(0x80405060u);
        TNumberEdit* box = d.*c.box;
        bool openAfterOk = false;
        std::string shownAfterOk;
        WhenShown([&] {
            box->setFocus();
            box->selectAll();
            if (c.pasted)
                box->insert(QString::fromLatin1(c.typed));
            else
                QTest::keyClicks(box, c.typed);
            QTest::mouseClick(d.OK_Button, Qt::LeftButton);
            openAfterOk = d.isVisible();
            shownAfterOk = box->text().toStdString();
            if (openAfterOk)
                QTest::mouseClick(d.Cancel_Button, Qt::LeftButton);
        });
        const bool ok = d.ShowModal();
        EXPECT_EQ(ok, c.closes);
        EXPECT_EQ(openAfterOk, !c.closes);
        EXPECT_EQ(d.BottomLeftColor(), c.bottomLeft);
        EXPECT_EQ(d.TopRightColor(), c.topRight);
        if (!c.closes) {
            EXPECT_EQ(shownAfterOk, box == d.BLAlphaNumberEdit ? "255" : "128");
        }
    }
}

// Each corner's caption stands out from the corner's colour: the text colour against the
// panel has a contrast ratio of at least 4.5 (relative luminance, sRGB).
TEST(PolygonColorDialog, CornerCaptionsContrastWithTheirColour) {
    auto luminance = [](QRgb c) {
        auto linear = [](int v) {
            const double x = v / 255.0;
            return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(qRed(c)) + 0.7152 * linear(qGreen(c)) + 0.0722 * linear(qBlue(c));
    };
    auto contrast = [&](QRgb a, QRgb b) {
        const double la = luminance(a), lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    ColourPrompts prompts;
    TPolyColorForm d(prompts);
    // TColor: red in the lowest byte.
    for (TColor colour : {0x00FFFFu, 0x00FF00u, 0xFFFF00u, 0xFF0000u, 0x0000FFu, 0x808080u, 0xFFFFFFu, 0x000000u,
                          0x7F7F7Fu, 0x00C0C0u}) {
        SCOPED_TRACE(colour);
        d.FTopLeftColor = d.FTopRightColor = d.FBottomLeftColor = d.FBottomRightColor = colour;
        for (TCanvasView* panel : {d.TLColor_Panel, d.TRColor_Panel, d.BLColor_Panel, d.BRColor_Panel}) {
            const QImage shot = panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QRgb fill = shot.pixel(0, 0);
            ASSERT_EQ(fill & 0xFFFFFFu, QColor(int(colour & 0xFF), int(colour >> 8 & 0xFF), int(colour >> 16)).rgb() & 0xFFFFFFu);
            double best = 1.0;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    best = std::max(best, contrast(shot.pixel(x, y), fill));
            EXPECT_GE(best, 4.5) << panel->objectName().toStdString();
        }
    }
}
