/*
 * Each command records a value from the live document in Capture, finds its layer again by
 * animation and layer id in Execute, and builds its undo in CreateInverse by capturing the
 * document as it stands at that call. Creating a key is undone by deleting it, deleting by
 * re-creating the recorded key, and editing by an edit holding the current key. The tag and
 * polygon-colour commands return a command of their own class as inverse, so CreateInverse must
 * run before Execute to keep the old value.
 */
#include "document/commands_keyframe.h"

#include "document/sprite_base.h"

std::unique_ptr<CAnimationCreateKeyFrameCommand> CAnimationCreateKeyFrameCommand::Capture(
    std::uint32_t animationId, std::uint32_t spriteId, std::int32_t keyFrame) {
    const AnimationSequenceItem* found = FindKeyFrame(animationId, spriteId, keyFrame);
    // Null when the layer or its key at this frame is missing; only the attribute is kept, since
    // Execute rebuilds the item from the command's own frame.
    if (!found)
        return nullptr;
    return std::make_unique<CAnimationCreateKeyFrameCommand>(animationId, spriteId, keyFrame, found->attribute);
}

void CAnimationCreateKeyFrameCommand::Execute() {
    CSpriteBase* sprite = FindSprite(animation_id, sprite_id);
    if (!sprite)
        return;
    // The whole key at once: it equals the recorded one afterwards for every kind of layer
    // (a reference turns a rectangle setter into a move of its offset).
    AnimationSequenceItem item;
    item.frame = frame;
    item.attribute = key;
    // Written without looking at any key already there, so the same path both creates a key and
    // overwrites one.
    sprite->keys.SetKey(frame, item);
}

CommandPtr CAnimationCreateKeyFrameCommand::CreateInverse() const {
    if (!FindSprite(animation_id, sprite_id))
        return nullptr;
    // The delete inverse stores only ids and the frame, so nothing of the key needs recording
    // here.
    return CAnimationDeleteKeyFrameCommand::Capture(animation_id, sprite_id, frame);
}

std::unique_ptr<CAnimationEditKeyFrameCommand> CAnimationEditKeyFrameCommand::Capture(std::uint32_t animationId,
                                                                                      std::uint32_t spriteId,
                                                                                      std::int32_t keyFrame) {
    const AnimationSequenceItem* found = FindKeyFrame(animationId, spriteId, keyFrame);
    if (!found)
        return nullptr;
    return std::make_unique<CAnimationEditKeyFrameCommand>(animationId, spriteId, keyFrame, found->attribute);
}

void CAnimationEditKeyFrameCommand::Execute() {
    // Reuses the create path for the write; the lookup first keeps a key deleted meanwhile from
    // coming back.
    if (FindKeyFrame(animation_id, sprite_id, frame))
        CAnimationCreateKeyFrameCommand::Execute();
}

CommandPtr CAnimationEditKeyFrameCommand::CreateInverse() const {
    // Null once the key has gone, so an edit over a deleted key gets no inverse.
    return CAnimationEditKeyFrameCommand::Capture(animation_id, sprite_id, frame);
}

std::unique_ptr<CAnimationDeleteKeyFrameCommand> CAnimationDeleteKeyFrameCommand::Capture(
    std::uint32_t animationId, std::uint32_t spriteId, std::int32_t keyFrame) {
    return std::make_unique<CAnimationDeleteKeyFrameCommand>(animationId, spriteId, keyFrame);
}

void CAnimationDeleteKeyFrameCommand::Execute() {
    if (CSpriteBase* sprite = FindSprite(animation_id, sprite_id))
        sprite->DeleteKeyFrame(frame);
}

CommandPtr CAnimationDeleteKeyFrameCommand::CreateInverse() const {
    // Records the key as it is now, so this must be called while the key still exists; null when
    // the frame holds no key.
    return CAnimationCreateKeyFrameCommand::Capture(animation_id, sprite_id, frame);
}

std::unique_ptr<CAnimationChangeUserDataCommand> CAnimationChangeUserDataCommand::Capture(std::uint32_t animationId,
                                                                                          std::uint32_t spriteId) {
    const CSpriteBase* sprite = FindSprite(animationId, spriteId);
    if (!sprite)
        return nullptr;
    // Only the tag is recorded, and the layer may be of any kind.
    return std::make_unique<CAnimationChangeUserDataCommand>(animationId, spriteId, sprite->GetTag());
}

void CAnimationChangeUserDataCommand::Execute() {
    if (CSpriteBase* sprite = FindSprite(animation_id, sprite_id))
        sprite->SetTag(tag);
}

CommandPtr CAnimationChangeUserDataCommand::CreateInverse() const { return Capture(animation_id, sprite_id); }

namespace {

CSpriteColoredPolygon* FindPolygon(std::uint32_t animationId, std::uint32_t spriteId) {
    CSpriteBase* sprite = FindSprite(animationId, spriteId);
    // The kind is checked before the static_cast, so a layer of another kind under the id yields
    // null instead of a wrong cast.
    if (!sprite || sprite->GetKind() != kSpriteColoredPolygon)
        return nullptr;
    return static_cast<CSpriteColoredPolygon*>(sprite);
}

}  // namespace

std::unique_ptr<CAnimationChangePolygonColorCommand> CAnimationChangePolygonColorCommand::Capture(
    std::uint32_t animationId, std::uint32_t spriteId) {
    const CSpriteColoredPolygon* polygon = FindPolygon(animationId, spriteId);
    if (!polygon)
        return nullptr;
    // The whole PolygonColors value is copied, so one command restores every colour together.
    return std::make_unique<CAnimationChangePolygonColorCommand>(animationId, spriteId, polygon->colors);
}

void CAnimationChangePolygonColorCommand::Execute() {
    if (CSpriteColoredPolygon* polygon = FindPolygon(animation_id, sprite_id))
        polygon->colors = colors;
}

CommandPtr CAnimationChangePolygonColorCommand::CreateInverse() const { return Capture(animation_id, sprite_id); }
