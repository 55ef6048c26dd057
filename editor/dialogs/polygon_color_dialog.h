// The modal dialog that edits a coloured polygon's four corner colours: a colour and an
// opacity per corner, copy buttons between neighbouring corners and a preview of the
// four-corner gradient. It knows nothing of sprites: the caller sets the four colours,
// shows it and reads them back.
#pragma once

#include <QDialog>
#include <QImage>

#include <cstdint>

#include "platform/types.h"

class QPushButton;
class TCanvasView;
class TNumberEdit;
class TPrompts;

class TPolyColorForm : public QDialog {
    Q_OBJECT
public:
    // The colour picker is asked through the prompts.
    explicit TPolyColorForm(TPrompts& prompts, QWidget* parent = nullptr);

    // Colours as the document holds them, 0xAARRGGBB. The setters do not redraw.
    void SetTopLeftColor(std::uint32_t bgra);
    void SetTopRightColor(std::uint32_t bgra);
    void SetBottomLeftColor(std::uint32_t bgra);
    void SetBottomRightColor(std::uint32_t bgra);
    std::uint32_t TopLeftColor() const;
    std::uint32_t TopRightColor() const;
    std::uint32_t BottomLeftColor() const;
    std::uint32_t BottomRightColor() const;

    void Redraw();
    // True for OK; Cancel, Escape and closing the window answer false.
    bool ShowModal();
    // The preview as drawn: 32-bit pixels, alpha 0.
    const QImage& Preview() const { return preview_; }

    // Handlers.
    void FormShow();
    void TLColor_PanelClick();
    void TRColor_PanelClick();
    void BLColor_PanelClick();
    void BRColor_PanelClick();
    void PolyImageClick();
    void TL2TRButtonClick();
    void TR2TLButtonClick();
    void BL2BRButtonClick();
    void BR2BLButtonClick();
    void TL2BLButtonClick();
    void BL2TLButtonClick();
    void TR2BRButtonClick();
    void BR2TRButtonClick();
    void TLAlphaNumberEditKeyUp(int key);
    void TRAlphaNumberEditKeyUp(int key);
    void BLAlphaNumberEditKeyUp(int key);
    void BRAlphaNumberEditKeyUp(int key);

    TColor FTopLeftColor = 0xFFFFFF, FTopRightColor = 0xFFFFFF;
    TColor FBottomLeftColor = 0xFFFFFF, FBottomRightColor = 0xFFFFFF;
    std::uint8_t FTopLeftAlpha = 255, FTopRightAlpha = 255, FBottomLeftAlpha = 255, FBottomRightAlpha = 255;

    TCanvasView* TLColor_Panel = nullptr;
    TCanvasView* TRColor_Panel = nullptr;
    TCanvasView* BLColor_Panel = nullptr;
    TCanvasView* BRColor_Panel = nullptr;
    TNumberEdit* TLAlphaNumberEdit = nullptr;
    TNumberEdit* TRAlphaNumberEdit = nullptr;
    TNumberEdit* BLAlphaNumberEdit = nullptr;
    TNumberEdit* BRAlphaNumberEdit = nullptr;
    QPushButton* TL2TRButton = nullptr;
    QPushButton* TR2TLButton = nullptr;
    QPushButton* BL2BRButton = nullptr;
    QPushButton* BR2BLButton = nullptr;
    QPushButton* TL2BLButton = nullptr;
    QPushButton* BL2TLButton = nullptr;
    QPushButton* TR2BRButton = nullptr;
    QPushButton* BR2TRButton = nullptr;
    TCanvasView* PolyImage = nullptr;
    QPushButton* OK_Button = nullptr;
    QPushButton* Cancel_Button = nullptr;

    // OK: takes what the opacity boxes show, typed text included.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum Corner { TopLeft, TopRight, BottomLeft, BottomRight };
    TColor& ColorOf(Corner c);
    std::uint8_t& AlphaOf(Corner c);
    TNumberEdit* AlphaEditOf(Corner c) const;
    std::uint32_t CornerColor(Corner c) const;
    void SetCornerColor(Corner c, std::uint32_t bgra);
    void PanelClick(Corner c);
    void Copy(Corner from, Corner to);
    void AlphaKeyUp(Corner c, int key);

    TPrompts& prompts_;
    QImage preview_;
};
