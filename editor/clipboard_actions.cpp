/*
 * Copy and Paste for the main window's layers and key frames. Copy puts one of two blocks on the
 * clipboard: a sprite reference when the canvas edit has the focus, holding only this process's
 * module token and the animation and sprite ids, or otherwise the current sprite's key values at
 * the current frame. Paste tries the sprite block first when the canvas has the focus. A sprite
 * block is looked up by its ids, cloned into the current animation and undone by deleting the
 * copy. When no sprite block is there, the key-frame block is decoded and written as keys at the
 * current frame, after an undo command for that frame is pushed.
 */
#include "editor/clipboard_actions.h"

#include <QLineEdit>

#include <algorithm>
#include <vector>

#include "document/animation.h"
#include "document/commands_keyframe.h"
#include "document/commands_layer.h"
#include "document/sprite_data_module.h"
#include "document/sprite_ref_anim.h"
#include "editor/animation_form.h"
#include "editor/components/clipboard_component.h"
#include "editor/draw_grid.h"
#include "editor/timeline_view.h"
#include "platform/narrowing.h"
#include "platform/prompts.h"

namespace {

const char* const kPasteCaption = "貼り付けエラー";
const char* const kBadLength = "クリップボードのデータの長さが正しくありません。";
const char* const kForeignSprite = "他のプログラムでコピーされたスプライトは貼り付けられません。";
const char* const kBadKeyFrame = "クリップボードのキーフレームの値が正しくありません。";
const char* const kAnimationRefused = "アニメーションそのものは貼り付けられません。";
const char* const kSelfReference = "アニメーションをそれ自身の中に貼り付けることはできません。";

// A null sprite counts as kSpriteBase, so it takes no key frames; only image cells, groups and
// coloured polygons do.
bool TakesKeyFrames(const CSpriteBase* sprite) {
    const std::int32_t kind = sprite ? sprite->GetKind() : kSpriteBase;
    return kind == kSpriteImageCell || kind == kSpriteGroup || kind == kSpriteColoredPolygon;
}

// Whether showing node would show wanted: a reference to it, directly or through other
// animations' layers, anywhere in node's subtree.
bool Shows(const CSpriteBase& node, const CSpriteAnimation* wanted, std::vector<const CSpriteAnimation*>& seen) {
    // Depth-first search through reference targets and children; seen holds every target already
    // entered, so an animation reached twice, or a cycle of references, is walked only once and
    // the recursion ends.
    const std::int32_t kind = node.GetKind();
    if (kind == kSpriteRefAnim) {
        const CSpriteAnimation* t = static_cast<const CSpriteRefAnim&>(node).GetTarget();
        if (t == wanted)
            return true;
        if (t && std::find(seen.begin(), seen.end(), t) == seen.end()) {
            seen.push_back(t);
            if (Shows(*t, wanted, seen))
                return true;
        }
    }
    // These three kinds are walked through CSpriteGroup's children, so a reference's own children
    // are searched after its target.
    if (kind == kSpriteGroup || kind == kSpriteAnimation || kind == kSpriteRefAnim)
        for (const auto& child : static_cast<const CSpriteGroup&>(node).children)
            if (Shows(*child, wanted, seen))
                return true;
    return false;
}

// The undo step for a paste is the deletion of the pasted copy by its id in the animation it was
// added to; a kind with no delete command here gives nullptr.
CommandPtr DeleteCommandFor(std::uint32_t animationId, const CSpriteBase& copy) {
    switch (copy.GetKind()) {
    case kSpriteImageCell:
        return CAnimationDeleteSpriteCommand::Capture(animationId, copy.id);
    case kSpriteGroup:
        return CAnimationDeleteGroupCommand::Capture(animationId, copy.id);
    case kSpriteColoredPolygon:
        return CAnimationDeletePolygonCommand::Capture(animationId, copy.id);
    case kSpriteRefAnim:
        return CAnimationDeleteRefAnimCommand::Capture(animationId, copy.id);
    default:
        return nullptr;
    }
}

}  // namespace

// Both components are QObject children of the form; their format names turn into registered
// identifiers each time they are used.
TClipboardActions::TClipboardActions(TAnimationForm& form) : form_(form) {
    KeyFrame_Clipboard = new TClipboardComponent(&form);
    KeyFrame_Clipboard->setObjectName(QStringLiteral("KeyFrame_Clipboard"));
    KeyFrame_Clipboard->SetFormatName("Tambry_KeyFrame");
    Sprite_Clipboard = new TClipboardComponent(&form);
    Sprite_Clipboard->setObjectName(QStringLiteral("Sprite_Clipboard"));
    Sprite_Clipboard->SetFormatName("Tambry_Sprite");
}

// The canvas counts as focused when SpriteMoveEdit holds the keyboard focus.
bool TClipboardActions::CanvasFocused() const { return form_.focusWidget() == form_.SpriteMoveEdit; }

void TClipboardActions::Refuse(const std::string& text) {
    form_.Prompts().MessageBox(text, kPasteCaption, TMessageButtons::Ok);
}

void TClipboardActions::EditCopyKeyFrameExecute() {
    CSpriteBase* sprite = form_.CurrentSprite();
    if (!sprite)
        return;
    const int frame = form_.TimeLine().CurrentFrame();
    // With the canvas focused, a reference to the layer is copied instead of a key frame: ids
    // only, never the sprite's data.
    if (CanvasFocused()) {
        CSpriteAnimation* animation = SpriteDataModule ? SpriteDataModule->Animations.Current() : nullptr;
        if (!animation)
            return;
        const clipblock::SpriteBlock block =
            clipblock::EncodeSprite({clipblock::ModuleToken(), animation->id, sprite->id});
        Sprite_Clipboard->SetDataToClipboard(
            nullptr, TClipboardComponent::GetClipboardFormatType(Sprite_Clipboard->FormatName()), block.data(),
            unsigned(block.size()));
        return;
    }
    // Nothing is copied when the frame has no key of its own or the sprite's kind takes no keys.
    if (!sprite->keys.HasKey(frame) || !TakesKeyFrames(sprite))
        return;
    // Starts from an empty rect at full opacity and visible; each attribute is then replaced by
    // the sprite's value at this frame.
    AnimationAttribute key(TRect(), 255, true);
    sprite->GetRectAt(key.rect, frame);
    key.blend_rate = sprite->GetAlphaAt(frame);
    key.visible = sprite->keys.IsVisibleAt(frame);
    key.rot = sprite->GetAngleAt(frame);
    TPoint pivot;
    sprite->GetPivotAt(pivot, frame);
    key.pivotX = pivot.X;
    key.pivotY = pivot.Y;
    const clipblock::KeyFrameBlock block = clipblock::EncodeKeyFrame(key);
    KeyFrame_Clipboard->SetDataToClipboard(
        nullptr, TClipboardComponent::GetClipboardFormatType(KeyFrame_Clipboard->FormatName()), block.data(),
        unsigned(block.size()));
}

void TClipboardActions::EditPasteKeyFrameExecute() {
    // PasteSprite answers false only when no sprite block of the right length is there, and only
    // then does a focused canvas fall through to the key-frame paste.
    if (CanvasFocused() && PasteSprite())
        return;
    PasteKeyFrame();
}

bool TClipboardActions::PasteSprite() {
    clipblock::SpriteBlock block{};
    // The returned size is the held block's whole length, not the bytes copied, so a longer block
    // fails the check below as well.
    const unsigned size = Sprite_Clipboard->GetDataFromClipboard(
        nullptr, TClipboardComponent::GetClipboardFormatType(Sprite_Clipboard->FormatName()), block.data(),
        unsigned(block.size()));
    // No sprite block, or one of another length: the key-frame paste runs instead.
    if (size != clipblock::kSpriteSize)
        return false;
    const clipblock::SpriteRecord record = clipblock::DecodeSprite(block);
    // Another process's ids would name unrelated objects of this document.
    if (record.module != clipblock::ModuleToken()) {
        Refuse(kForeignSprite);
        return true;
    }
    // Each early return from here on says true, so a sprite block that cannot be pasted never
    // turns into a key-frame paste.
    if (!SpriteDataModule)
        return true;
    CSpriteAnimation* source = SpriteDataModule->Animations.FindById(record.animation_id);
    CSpriteBase* sprite = source ? source->FindById(record.sprite_id) : nullptr;
    if (!sprite)
        return true;
    if (sprite->GetKind() == kSpriteAnimation) {
        Refuse(kAnimationRefused);
        return true;
    }
    CSpriteAnimation* current = SpriteDataModule->Animations.Current();
    if (!current)
        return true;
    // A sprite that shows the current animation, at any depth, would make that animation show
    // itself once pasted into it.
    std::vector<const CSpriteAnimation*> seen;
    if (Shows(*sprite, current, seen)) {
        Refuse(kSelfReference);
        return true;
    }
    std::unique_ptr<CSpriteBase> copy = sprite->Clone();
    // added keeps the sprite's address for the undo command below.
    CSpriteBase* added = copy.get();
    if (!SpriteDataModule->AddSpriteToCurrent(copy))
        return true;
    // The grid grows with the canvas redraw, so the new top layer has its row to select.
    form_.RedrawScreen();
    // The pasted sprite is the animation's last child, so its row is Count() - 1; the second
    // redraw shows the canvas with that layer selected.
    form_.SetLayer(current->Count() - 1);
    form_.TimeListGrid->viewport()->update();
    form_.RedrawScreen();
    form_.PushCommand(DeleteCommandFor(current->id, *added));
    // Pasted into the row that was already current, the layer did not change.
    form_.ShowCurrentSprite();
    return true;
}

void TClipboardActions::PasteKeyFrame() {
    CSpriteBase* sprite = form_.CurrentSprite();
    if (!TakesKeyFrames(sprite))
        return;
    // The buffer is prefilled with an encoded default key; a block read back replaces it.
    clipblock::KeyFrameBlock block =
        clipblock::EncodeKeyFrame(AnimationAttribute(TRect(-5, -5, 5, 5), 255, true));
    const unsigned size = KeyFrame_Clipboard->GetDataFromClipboard(
        nullptr, TClipboardComponent::GetClipboardFormatType(KeyFrame_Clipboard->FormatName()), block.data(),
        unsigned(block.size()));
    // No key-frame block at all: the paste does nothing and says nothing.
    if (size == 0)
        return;
    if (size != clipblock::kKeyFrameSize) {
        Refuse(kBadLength);
        return;
    }
    AnimationAttribute key;
    if (!clipblock::DecodeKeyFrame(block, key)) {
        Refuse(kBadKeyFrame);
        return;
    }
    const int frame = form_.TimeLine().CurrentFrame();
    // The undo command is taken before the keys change: it restores the old key when the frame had
    // one, or deletes the new key when it did not. Without a current animation no command is
    // pushed, but the keys are still set.
    if (CSpriteAnimation* animation = SpriteDataModule->Animations.Current()) {
        if (sprite->keys.HasKey(frame))
            form_.PushCommand(CAnimationEditKeyFrameCommand::Capture(animation->id, sprite->id, frame));
        else
            form_.PushCommand(CAnimationDeleteKeyFrameCommand::Capture(animation->id, sprite->id, frame));
    }
    TRect rect = key.rect;
    // A group's rect becomes a 10-by-10 box around the copied rect's centre: for a copied rect (0,
    // 0, 100, 40) the centre is (50, 20) and the key rect is (45, 15, 55, 25).
    if (sprite->GetKind() == kSpriteGroup) {
        const std::int32_t cx = HalfSum(rect.Left, rect.Right);
        const std::int32_t cy = HalfSum(rect.Top, rect.Bottom);
        rect = TRect(cx - 5, cy - 5, cx + 5, cy + 5);
    }
    sprite->SetRectKey(frame, rect);
    sprite->SetAlphaKey(frame, key.blend_rate);
    sprite->SetAngleKey(frame, key.rot);
    sprite->SetPivotKey(frame, TPoint(key.pivotX, key.pivotY));
    sprite->SetVisibleKey(frame, key.visible);
    form_.TimeListGrid->viewport()->update();
    form_.RedrawScreen();
    form_.ShowCurrentSprite();
}
