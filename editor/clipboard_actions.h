// Copy and Paste of the main window: one key frame, or a whole layer by reference, through
// the program's two private clipboard formats. Blocks read back are outside input: each
// is checked for its exact length and its values before anything is changed.
#pragma once

#include <string>

#include "document/clipboard_blocks.h"

class TAnimationForm;
class TClipboardComponent;

class TClipboardActions {
public:
    explicit TClipboardActions(TAnimationForm& form);

    TClipboardComponent* KeyFrame_Clipboard = nullptr;
    TClipboardComponent* Sprite_Clipboard = nullptr;

    void EditCopyKeyFrameExecute();
    void EditPasteKeyFrameExecute();

private:
    // True when a sprite block was on the clipboard and the paste ends there.
    bool PasteSprite();
    void PasteKeyFrame();
    bool CanvasFocused() const;
    void Refuse(const std::string& text);

    TAnimationForm& form_;
};
