/*
 * A modal dialog for a polygon's four corner colours and their opacities, with a gradient preview.
 * Each corner's colour (red in the lowest byte) and opacity live in fields of the form; the corner
 * panels paint straight from those fields, and Redraw copies the opacities into the edits and
 * renders the preview from them. A panel click picks one corner's colour, a preview click sets all
 * four, an arrow button copies one corner's colour and opacity to a neighbour, and Enter in an
 * opacity box or OK commits typed opacities of 0 to 255. Callers read and set the corners as BGRA
 * values.
 */
#include "editor/dialogs/polygon_color_dialog.h"

#include <QPainter>
#include <QPushButton>
#include <QShowEvent>

#include <cmath>

#include "compositing/pixel_ops.h"
#include "compositing/polygon.h"
#include "editor/canvas_view.h"
#include "editor/components/number_edit.h"
#include "imagelib/image.h"
#include "platform/prompts.h"

namespace {

constexpr int kPreviewWidth = 135, kPreviewHeight = 132;

// Red is the lowest byte: 0x0000FF gives red 255 with no green or blue.
QColor ToQColor(TColor c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// A corner colour: TColor (red in the lowest byte) with its opacity, as B, G, R, A.
std::uint32_t ToBgra(TColor color, std::uint8_t alpha) {
    const quill::rgba rgba(std::uint8_t(color), std::uint8_t(color >> 8), std::uint8_t(color >> 16), alpha);
    return quill::bgra(rgba).value;
}

// Splits one corner value back into a colour with red in the lowest byte and its opacity.
void FromBgra(std::uint32_t value, TColor& color, std::uint8_t& alpha) {
    const quill::bgra bgra(value);
    const quill::rgba rgba(bgra.r(), bgra.g(), bgra.b(), bgra.a());
    color = TColor(rgba.r) | (TColor(rgba.g) << 8) | (TColor(rgba.b) << 16);
    alpha = rgba.a;
}

// Black or white, whichever stands out more from the fill, by the relative luminance of
// the two colours.
QColor CaptionColor(const QColor& fill) {
    // Each channel is made linear before the luminance is weighed.
    auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double l = 0.2126 * linear(fill.red()) + 0.7152 * linear(fill.green()) + 0.0722 * linear(fill.blue());
    // Contrast of the fill with black and with white: for pure blue, l is about 0.072, so against
    // black it is about 2.4 and against white about 8.6, and the caption is white.
    const double onBlack = (l + 0.05) / 0.05;
    const double onWhite = 1.05 / (l + 0.05);
    return onBlack >= onWhite ? QColor(Qt::black) : QColor(Qt::white);
}

TCanvasView* Panel(QWidget* parent, const char* name, const char* caption, TColor* color, int x, int y) {
    auto* panel = new TCanvasView(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setGeometry(x, y, 65, 60);
    const QString text = QString::fromUtf8(caption);
    // The lambda keeps a pointer to the colour field, so each repaint shows the colour stored at
    // that moment.
    panel->OnPaint = [panel, text, color](QPainter& p) {
        const QColor fill = ToQColor(*color);
        p.fillRect(panel->rect(), fill);
        p.setPen(CaptionColor(fill));
        p.drawText(panel->rect(), Qt::AlignCenter, text);
    };
    return panel;
}

QPushButton* Button(QWidget* parent, const char* name, const char* text, int x, int y, int w, int h) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(x, y, w, h);
    return button;
}

TNumberEdit* AlphaEdit(QWidget* parent, const char* name, int x, int y) {
    auto* edit = new TNumberEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(x, y, 65, 21);
    return edit;
}

}  // namespace

TPolyColorForm::TPolyColorForm(TPrompts& prompts, QWidget* parent) : QDialog(parent), prompts_(prompts) {
    setObjectName(QStringLiteral("PolyColorForm"));
    setWindowTitle(QString::fromUtf8("ポリゴンカラー設定"));
    setModal(true);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    // Widgets are placed at fixed positions, so the dialog keeps one size.
    setFixedSize(316, 328);

    TLColor_Panel = Panel(this, "TLColor_Panel", "左上色", &FTopLeftColor, 16, 13);
    TRColor_Panel = Panel(this, "TRColor_Panel", "右上色", &FTopRightColor, 236, 13);
    BLColor_Panel = Panel(this, "BLColor_Panel", "左下色", &FBottomLeftColor, 16, 221);
    BRColor_Panel = Panel(this, "BRColor_Panel", "右下色", &FBottomRightColor, 236, 221);
    TLAlphaNumberEdit = AlphaEdit(this, "TLAlphaNumberEdit", 16, 79);
    TRAlphaNumberEdit = AlphaEdit(this, "TRAlphaNumberEdit", 233, 79);
    BLAlphaNumberEdit = AlphaEdit(this, "BLAlphaNumberEdit", 16, 193);
    BRAlphaNumberEdit = AlphaEdit(this, "BRAlphaNumberEdit", 233, 194);
    TL2TRButton = Button(this, "TL2TRButton", "→", 120, 13, 75, 25);
    TR2TLButton = Button(this, "TR2TLButton", "←", 120, 48, 75, 25);
    BL2BRButton = Button(this, "BL2BRButton", "→", 120, 221, 75, 25);
    BR2BLButton = Button(this, "BR2BLButton", "←", 120, 252, 75, 25);
    TL2BLButton = Button(this, "TL2BLButton", "↓", 16, 112, 25, 75);
    BL2TLButton = Button(this, "BL2TLButton", "↑", 56, 112, 25, 75);
    TR2BRButton = Button(this, "TR2BRButton", "↓", 236, 112, 25, 75);
    BR2TRButton = Button(this, "BR2TRButton", "↑", 276, 112, 25, 75);
    PolyImage = new TCanvasView(this);
    PolyImage->setObjectName(QStringLiteral("PolyImage"));
    PolyImage->setGeometry(92, 83, kPreviewWidth, kPreviewHeight);
    OK_Button = Button(this, "OK_Button", "OK", 152, 295, 75, 25);
    OK_Button->setDefault(true);
    Cancel_Button = Button(this, "Cancel_Button", "キャンセル", 233, 295, 75, 25);
    // Only OK stays a default button; a focused arrow or Cancel button would otherwise take Enter.
    for (QPushButton* b : {TL2TRButton, TR2TLButton, BL2BRButton, BR2BLButton, TL2BLButton, BL2TLButton,
                           TR2BRButton, BR2TRButton, Cancel_Button})
        b->setAutoDefault(false);

    // The preview is allocated once and redrawn in place by Redraw.
    preview_ = QImage(kPreviewWidth, kPreviewHeight, QImage::Format_ARGB32);
    preview_.fill(0);
    PolyImage->OnPaint = [this](QPainter& p) {
        // The preview's alpha bytes are 0; it is shown opaque, as its colours are.
        QImage shown = preview_.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < shown.height(); ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(shown.scanLine(y));
            for (int x = 0; x < shown.width(); ++x)
                row[x] |= 0xFF000000u;
        }
        // Only the copy gets the opaque alpha; preview_ itself keeps its alpha bytes.
        p.drawImage(0, 0, shown);
    };

    TLColor_Panel->OnMousePress = [this](QMouseEvent*) { TLColor_PanelClick(); };
    TRColor_Panel->OnMousePress = [this](QMouseEvent*) { TRColor_PanelClick(); };
    BLColor_Panel->OnMousePress = [this](QMouseEvent*) { BLColor_PanelClick(); };
    BRColor_Panel->OnMousePress = [this](QMouseEvent*) { BRColor_PanelClick(); };
    PolyImage->OnMousePress = [this](QMouseEvent*) { PolyImageClick(); };
    connect(TL2TRButton, &QPushButton::clicked, this, [this] { TL2TRButtonClick(); });
    connect(TR2TLButton, &QPushButton::clicked, this, [this] { TR2TLButtonClick(); });
    connect(BL2BRButton, &QPushButton::clicked, this, [this] { BL2BRButtonClick(); });
    connect(BR2BLButton, &QPushButton::clicked, this, [this] { BR2BLButtonClick(); });
    connect(TL2BLButton, &QPushButton::clicked, this, [this] { TL2BLButtonClick(); });
    connect(BL2TLButton, &QPushButton::clicked, this, [this] { BL2TLButtonClick(); });
    connect(TR2BRButton, &QPushButton::clicked, this, [this] { TR2BRButtonClick(); });
    connect(BR2TRButton, &QPushButton::clicked, this, [this] { BR2TRButtonClick(); });
    // Modifiers are dropped; only the key decides whether an opacity is taken.
    connect(TLAlphaNumberEdit, &TNumberEdit::KeyUp, this, [this](int key, auto) { TLAlphaNumberEditKeyUp(key); });
    connect(TRAlphaNumberEdit, &TNumberEdit::KeyUp, this, [this](int key, auto) { TRAlphaNumberEditKeyUp(key); });
    connect(BLAlphaNumberEdit, &TNumberEdit::KeyUp, this, [this](int key, auto) { BLAlphaNumberEditKeyUp(key); });
    connect(BRAlphaNumberEdit, &TNumberEdit::KeyUp, this, [this](int key, auto) { BRAlphaNumberEditKeyUp(key); });
    connect(OK_Button, &QPushButton::clicked, this, &QDialog::accept);
    connect(Cancel_Button, &QPushButton::clicked, this, &QDialog::reject);
}

// BottomRight falls to the default, as does any other value of Corner; AlphaOf and AlphaEditOf
// below do the same.
TColor& TPolyColorForm::ColorOf(Corner c) {
    switch (c) {
    case TopLeft: return FTopLeftColor;
    case TopRight: return FTopRightColor;
    case BottomLeft: return FBottomLeftColor;
    default: return FBottomRightColor;
    }
}

std::uint8_t& TPolyColorForm::AlphaOf(Corner c) {
    switch (c) {
    case TopLeft: return FTopLeftAlpha;
    case TopRight: return FTopRightAlpha;
    case BottomLeft: return FBottomLeftAlpha;
    default: return FBottomRightAlpha;
    }
}

TNumberEdit* TPolyColorForm::AlphaEditOf(Corner c) const {
    switch (c) {
    case TopLeft: return TLAlphaNumberEdit;
    case TopRight: return TRAlphaNumberEdit;
    case BottomLeft: return BLAlphaNumberEdit;
    default: return BRAlphaNumberEdit;
    }
}

std::uint32_t TPolyColorForm::CornerColor(Corner c) const {
    // The cast only reuses the non-const accessors; the fields are read, not changed.
    auto& self = const_cast<TPolyColorForm&>(*this);
    return ToBgra(self.ColorOf(c), self.AlphaOf(c));
}

// Sets both the corner's colour and its opacity from one BGRA value.
void TPolyColorForm::SetCornerColor(Corner c, std::uint32_t bgra) { FromBgra(bgra, ColorOf(c), AlphaOf(c)); }

void TPolyColorForm::SetTopLeftColor(std::uint32_t bgra) { SetCornerColor(TopLeft, bgra); }
void TPolyColorForm::SetTopRightColor(std::uint32_t bgra) { SetCornerColor(TopRight, bgra); }
void TPolyColorForm::SetBottomLeftColor(std::uint32_t bgra) { SetCornerColor(BottomLeft, bgra); }
void TPolyColorForm::SetBottomRightColor(std::uint32_t bgra) { SetCornerColor(BottomRight, bgra); }
std::uint32_t TPolyColorForm::TopLeftColor() const { return CornerColor(TopLeft); }
std::uint32_t TPolyColorForm::TopRightColor() const { return CornerColor(TopRight); }
std::uint32_t TPolyColorForm::BottomLeftColor() const { return CornerColor(BottomLeft); }
std::uint32_t TPolyColorForm::BottomRightColor() const { return CornerColor(BottomRight); }

void TPolyColorForm::Redraw() {
    for (Corner c : {TopLeft, TopRight, BottomLeft, BottomRight})
        AlphaEditOf(c)->SetValue(AlphaOf(c));
    for (TCanvasView* panel : {TLColor_Panel, TRColor_Panel, BLColor_Panel, BRColor_Panel})
        panel->update();

    // Kept as ARGB32 so the rows can be handed to the 32-bit image view below.
    if (preview_.format() != QImage::Format_ARGB32)
        preview_ = preview_.convertToFormat(QImage::Format_ARGB32);
    preview_.fill(0);
    // The view holds preview_'s own rows, so the fill draws straight into preview_.
    quill::image32 view;
    view.wrap(preview_.width(), preview_.height());
    for (int y = 0; y < preview_.height(); ++y)
        view.set_row(reinterpret_cast<std::uint32_t*>(preview_.scanLine(y)), y);
    const PolygonColors colors(TopLeftColor(), TopRightColor(), BottomLeftColor(), BottomRightColor());
    const PixelOp<HandlingType::Displacement, BlendRate::Full> op(255);
    // The gradient covers the whole preview, built from the four corner values with their
    // opacities.
    FillGradientRect(view, TRect(0, 0, preview_.width(), preview_.height()), TRect(0, 0, 256, 256), colors, op);
    PolyImage->update();
}

void TPolyColorForm::accept() {
    // An opacity typed without Enter counts as well; one the boxes refuse shows the stored
    // opacity again and keeps the dialog open.
    TNumberEdit* refused = nullptr;
    for (Corner c : {TopLeft, TopRight, BottomLeft, BottomRight}) {
        TNumberEdit* edit = AlphaEditOf(c);
        const std::int32_t a = StrToIntDef(edit->GetText(), -1);
        if (a >= 0 && a <= 255)
            AlphaOf(c) = std::uint8_t(a);
        else if (!refused)
            refused = edit;
    }
    // Redraw writes every stored opacity back into its edit, so a refused text is replaced before
    // the focus moves there.
    Redraw();
    if (refused) {
        refused->setFocus(Qt::OtherFocusReason);
        return;
    }
    QDialog::accept();
}

bool TPolyColorForm::ShowModal() { return exec() == QDialog::Accepted; }

void TPolyColorForm::FormShow() { Redraw(); }

void TPolyColorForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TPolyColorForm::PanelClick(Corner c) {
    // Chosen colours are cut to their low three bytes; the panels are redrawn also when the choice
    // is cancelled.
    TColor color = ColorOf(c);
    if (prompts_.ChooseColor(color))
        ColorOf(c) = color & 0xFFFFFF;
    Redraw();
}

void TPolyColorForm::TLColor_PanelClick() { PanelClick(TopLeft); }
void TPolyColorForm::TRColor_PanelClick() { PanelClick(TopRight); }
void TPolyColorForm::BLColor_PanelClick() { PanelClick(BottomLeft); }
void TPolyColorForm::BRColor_PanelClick() { PanelClick(BottomRight); }

void TPolyColorForm::PolyImageClick() {
    // The picker opens with the top-left colour; a choice sets all four colours and leaves every
    // opacity as it was.
    TColor color = FTopLeftColor;
    if (prompts_.ChooseColor(color)) {
        for (Corner c : {TopLeft, TopRight, BottomLeft, BottomRight})
            ColorOf(c) = color & 0xFFFFFF;
    }
    Redraw();
}

void TPolyColorForm::Copy(Corner from, Corner to) {
    // The round trip through BGRA copies the opacity together with the colour.
    SetCornerColor(to, CornerColor(from));
    Redraw();
}

void TPolyColorForm::TL2TRButtonClick() { Copy(TopLeft, TopRight); }
void TPolyColorForm::TR2TLButtonClick() { Copy(TopRight, TopLeft); }
void TPolyColorForm::TL2BLButtonClick() { Copy(TopLeft, BottomLeft); }
void TPolyColorForm::BL2TLButtonClick() { Copy(BottomLeft, TopLeft); }
void TPolyColorForm::BL2BRButtonClick() { Copy(BottomLeft, BottomRight); }
void TPolyColorForm::BR2BLButtonClick() { Copy(BottomRight, BottomLeft); }
void TPolyColorForm::TR2BRButtonClick() { Copy(TopRight, BottomRight); }
void TPolyColorForm::BR2TRButtonClick() { Copy(BottomRight, TopRight); }

void TPolyColorForm::AlphaKeyUp(Corner c, int key) {
    // Only the release of Enter commits; other key releases leave the stored opacity alone.
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return;
    const std::int32_t a = StrToIntDef(AlphaEditOf(c)->GetText(), -1);
    if (a >= 0 && a <= 255)
        AlphaOf(c) = std::uint8_t(a);
    // Redraw shows every stored opacity again, a refused one included.
    Redraw();
}

void TPolyColorForm::TLAlphaNumberEditKeyUp(int key) { AlphaKeyUp(TopLeft, key); }
void TPolyColorForm::TRAlphaNumberEditKeyUp(int key) { AlphaKeyUp(TopRight, key); }
void TPolyColorForm::BLAlphaNumberEditKeyUp(int key) { AlphaKeyUp(BottomLeft, key); }
void TPolyColorForm::BRAlphaNumberEditKeyUp(int key) { AlphaKeyUp(BottomRight, key); }
