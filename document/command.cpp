/*
 * Holds the shared run step of the history commands and the id look-ups they use. The chain goes
 * from the document to an animation by id, then to a layer by id, then to the key at a frame. Each
 * step gives null when it fails, so commands skip a target that is gone.
 */
#include "document/command.h"

#include "document/sprite_data_module.h"

CommandPtr CUndoRedoCommand::ExecuteWithInverse() {
    // Built before Execute, so it records the state before the change; it may be null.
    CommandPtr inverse = CreateInverse();
    Execute();
    return inverse;
}

void CAnimationKeyFrameBaseCommand::Execute() {
    // When no key lies exactly on the frame, nothing is written.
    if (AnimationSequenceItem* key = FindKeyFrame(animation_id, sprite_id, frame))
        ApplyToKeyFrame(*key);
}

CSpriteAnimation* FindAnimation(std::uint32_t animationId) {
    if (!SpriteDataModule)
        return nullptr;
    return SpriteDataModule->Animations.FindById(animationId);
}

CSpriteBase* FindSprite(std::uint32_t animationId, std::uint32_t spriteId) {
    CSpriteAnimation* animation = FindAnimation(animationId);
    return animation ? animation->FindById(spriteId) : nullptr;
}

AnimationSequenceItem* FindKeyFrame(std::uint32_t animationId, std::uint32_t spriteId, std::int32_t frame) {
    CSpriteBase* sprite = FindSprite(animationId, spriteId);
    return sprite ? sprite->keys.GetKey(frame) : nullptr;
}
