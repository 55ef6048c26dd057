// Commands over one key frame of one layer, and over the two per-layer values edited
// outside the keys (user tag, polygon corner colours).
#pragma once

#include <cstdint>
#include <memory>

#include "document/command.h"
#include "document/sprite_colored_polygon.h"

// The shared form of the commands that record one value of one key.
template <class Derived, class Value>
class CKeyFrameValueCommand : public CAnimationKeyFrameBaseCommand {
public:
    const Value value;

    CKeyFrameValueCommand(std::uint32_t animationId, std::uint32_t spriteId, std::int32_t keyFrame, Value v)
        : CAnimationKeyFrameBaseCommand(animationId, spriteId, keyFrame), value(v) {}

    // Null when no key is stored at the frame.
    static std::unique_ptr<Derived> Capture(std::uint32_t animationId, std::uint32_t spriteId,
                                            std::int32_t keyFrame) {
        const AnimationSequenceItem* key = FindKeyFrame(animationId, spriteId, keyFrame);
        if (!key)
            return nullptr;
        return std::make_unique<Derived>(animationId, spriteId, keyFrame, Derived::Read(*key));
    }
    // Written as recorded: no clamping, and no key is created.
    void ApplyToKeyFrame(AnimationSequenceItem& key) const override { Derived::Write(key, value); }
    CommandPtr CreateInverse() const override { return Capture(animation_id, sprite_id, frame); }
};

class CAnimationChangeAlphaCommand : public CKeyFrameValueCommand<CAnimationChangeAlphaCommand, std::int32_t> {
public:
    using CKeyFrameValueCommand::CKeyFrameValueCommand;
    static std::int32_t Read(const AnimationSequenceItem& key) { return key.attribute.blend_rate; }
    static void Write(AnimationSequenceItem& key, std::int32_t v) { key.attribute.blend_rate = v; }
};

class CAnimationChangeRectCommand : public CKeyFrameValueCommand<CAnimationChangeRectCommand, TRect> {
public:
    using CKeyFrameValueCommand::CKeyFrameValueCommand;
    static TRect Read(const AnimationSequenceItem& key) { return key.attribute.rect; }
    static void Write(AnimationSequenceItem& key, const TRect& v) { key.attribute.rect = v; }
};

class CAnimationChangeAngleCommand : public CKeyFrameValueCommand<CAnimationChangeAngleCommand, double> {
public:
    using CKeyFrameValueCommand::CKeyFrameValueCommand;
    static double Read(const AnimationSequenceItem& key) { return key.attribute.rot; }
    static void Write(AnimationSequenceItem& key, double v) { key.attribute.rot = v; }
};

class CAnimationChangePivotCommand : public CKeyFrameValueCommand<CAnimationChangePivotCommand, TPoint> {
public:
    using CKeyFrameValueCommand::CKeyFrameValueCommand;
    static TPoint Read(const AnimationSequenceItem& key) {
        return TPoint(key.attribute.pivotX, key.attribute.pivotY);
    }
    static void Write(AnimationSequenceItem& key, const TPoint& v) {
        key.attribute.pivotX = v.X;
        key.attribute.pivotY = v.Y;
    }
};

class CAnimationChangeVisibleCommand : public CKeyFrameValueCommand<CAnimationChangeVisibleCommand, std::uint8_t> {
public:
    using CKeyFrameValueCommand::CKeyFrameValueCommand;
    static std::uint8_t Read(const AnimationSequenceItem& key) { return key.attribute.visible ? 1 : 0; }
    static void Write(AnimationSequenceItem& key, std::uint8_t v) { key.attribute.visible = v != 0; }
};

// Both flip bits travel together.
class CAnimationChangeFlipCommand : public CKeyFrameValueCommand<CAnimationChangeFlipCommand, std::uint8_t> {
public:
    using CKeyFrameValueCommand::CKeyFrameValueCommand;
    static std::uint8_t Read(const AnimationSequenceItem& key) { return key.attribute.flip; }
    static void Write(AnimationSequenceItem& key, std::uint8_t v) { key.attribute.flip = v; }
};

// Writes a whole key at the frame, creating it when none is stored there.
class CAnimationCreateKeyFrameCommand : public CAnimationKeyFrameBaseCommand {
public:
    const AnimationAttribute key;

    CAnimationCreateKeyFrameCommand(std::uint32_t animationId, std::uint32_t spriteId, std::int32_t keyFrame,
                                    const AnimationAttribute& recorded)
        : CAnimationKeyFrameBaseCommand(animationId, spriteId, keyFrame), key(recorded) {}

    static std::unique_ptr<CAnimationCreateKeyFrameCommand> Capture(std::uint32_t animationId,
                                                                    std::uint32_t spriteId, std::int32_t keyFrame);
    void Execute() override;
    void ApplyToKeyFrame(AnimationSequenceItem&) const override {}
    // Removes the key again; null when the layer is gone.
    CommandPtr CreateInverse() const override;
};

class CAnimationEditKeyFrameCommand : public CAnimationCreateKeyFrameCommand {
public:
    using CAnimationCreateKeyFrameCommand::CAnimationCreateKeyFrameCommand;

    static std::unique_ptr<CAnimationEditKeyFrameCommand> Capture(std::uint32_t animationId,
                                                                  std::uint32_t spriteId, std::int32_t keyFrame);
    // Only over a key that still exists: its inverse could not take a new one away.
    void Execute() override;
    CommandPtr CreateInverse() const override;
};

// Deletes the key at the frame; a layer's last key is never deleted.
class CAnimationDeleteKeyFrameCommand : public CAnimationKeyFrameBaseCommand {
public:
    CAnimationDeleteKeyFrameCommand(std::uint32_t animationId, std::uint32_t spriteId, std::int32_t keyFrame)
        : CAnimationKeyFrameBaseCommand(animationId, spriteId, keyFrame) {}

    // Never null: it records nothing but the ids.
    static std::unique_ptr<CAnimationDeleteKeyFrameCommand> Capture(std::uint32_t animationId,
                                                                    std::uint32_t spriteId, std::int32_t keyFrame);
    void Execute() override;
    void ApplyToKeyFrame(AnimationSequenceItem&) const override {}
    CommandPtr CreateInverse() const override;
};

class CAnimationChangeUserDataCommand : public CAnimationBaseCommand {
public:
    const std::int32_t tag;

    CAnimationChangeUserDataCommand(std::uint32_t animationId, std::uint32_t spriteId, std::int32_t userTag)
        : CAnimationBaseCommand(animationId, spriteId), tag(userTag) {}

    static std::unique_ptr<CAnimationChangeUserDataCommand> Capture(std::uint32_t animationId,
                                                                    std::uint32_t spriteId);
    void Execute() override;
    CommandPtr CreateInverse() const override;
};

class CAnimationChangePolygonColorCommand : public CAnimationBaseCommand {
public:
    const PolygonColors colors;

    CAnimationChangePolygonColorCommand(std::uint32_t animationId, std::uint32_t spriteId,
                                        const PolygonColors& recorded)
        : CAnimationBaseCommand(animationId, spriteId), colors(recorded) {}

    // Null unless the layer is a coloured polygon.
    static std::unique_ptr<CAnimationChangePolygonColorCommand> Capture(std::uint32_t animationId,
                                                                        std::uint32_t spriteId);
    void Execute() override;
    CommandPtr CreateInverse() const override;
};
