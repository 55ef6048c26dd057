// The history's commands: each records, by ids, the state it puts back into the document,
// and builds its own inverse from the document just before it runs.
#pragma once

#include <cstdint>
#include <memory>

#include "document/timeline.h"

class CSpriteAnimation;
class CSpriteBase;

class ICommand {
public:
    virtual ~ICommand() = default;
    // Puts the recorded state into the document; does nothing when the target is gone.
    virtual void Execute() = 0;
};

class CUndoRedoCommand;
using CommandPtr = std::unique_ptr<CUndoRedoCommand>;

class CUndoRedoCommand : public ICommand {
public:
    // The inverse is built first, so it sees the document before the change. When
    // Execute throws, the inverse is released and nothing is handed out.
    virtual CommandPtr ExecuteWithInverse();
    // The command that restores the present state of this command's target; null when
    // the target is gone.
    virtual CommandPtr CreateInverse() const = 0;
};

// Addresses one layer of one animation.
class CAnimationBaseCommand : public CUndoRedoCommand {
public:
    const std::uint32_t animation_id;
    const std::uint32_t sprite_id;

protected:
    CAnimationBaseCommand(std::uint32_t animationId, std::uint32_t spriteId)
        : animation_id(animationId), sprite_id(spriteId) {}
};

// Addresses one key of one layer; Execute writes into the key found at the frame.
class CAnimationKeyFrameBaseCommand : public CAnimationBaseCommand {
public:
    const std::int32_t frame;

    void Execute() override;
    virtual void ApplyToKeyFrame(AnimationSequenceItem& key) const = 0;

protected:
    CAnimationKeyFrameBaseCommand(std::uint32_t animationId, std::uint32_t spriteId, std::int32_t keyFrame)
        : CAnimationBaseCommand(animationId, spriteId), frame(keyFrame) {}
};

// Addresses one animation.
class CAnimationEditBaseCommand : public CUndoRedoCommand {
public:
    const std::uint32_t animation_id;

protected:
    explicit CAnimationEditBaseCommand(std::uint32_t animationId) : animation_id(animationId) {}
};

// Look-ups in the document that SpriteDataModule points at; null when it has none.
CSpriteAnimation* FindAnimation(std::uint32_t animationId);
// The animation itself for its own id, else the first layer with the id, nested or not.
CSpriteBase* FindSprite(std::uint32_t animationId, std::uint32_t spriteId);
// Only a key stored exactly at the frame; none is created.
AnimationSequenceItem* FindKeyFrame(std::uint32_t animationId, std::uint32_t spriteId, std::int32_t frame);
