// Commands over whole animations: which one is open, adding and removing one, its frame
// markers, its screen size and its name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "document/command.h"
#include "platform/types.h"

// Opens the recorded animation again, or leaves none open.
class CAnimationOpenCommand : public CUndoRedoCommand {
public:
    const bool has_animation;  // false: no animation was current
    const std::uint32_t animation_id;

    CAnimationOpenCommand(bool hasAnimation, std::uint32_t animationId)
        : has_animation(hasAnimation), animation_id(animationId) {}

    // Never null: the current animation, or none.
    static std::unique_ptr<CAnimationOpenCommand> Capture();
    void Execute() override;
    // Null when the recorded animation is gone.
    CommandPtr CreateInverse() const override;
};

// Appends an empty animation under its old id, name, screen and scene flag.
class CAddAnimationCommand : public CUndoRedoCommand {
public:
    const std::uint32_t animation_id;
    const std::string name;
    const TRect screen;
    const bool scene;

    CAddAnimationCommand(std::uint32_t animationId, const std::string& animationName, const TRect& screenRect,
                         bool isScene)
        : animation_id(animationId), name(animationName), screen(screenRect), scene(isScene) {}

    static std::unique_ptr<CAddAnimationCommand> Capture(std::uint32_t animationId);
    // Nothing is added while another animation has the name or the id.
    void Execute() override;
    CommandPtr CreateInverse() const override;
};

class CDeleteAnimationCommand : public CUndoRedoCommand {
public:
    const std::uint32_t animation_id;

    explicit CDeleteAnimationCommand(std::uint32_t animationId) : animation_id(animationId) {}

    static std::unique_ptr<CDeleteAnimationCommand> Capture(std::uint32_t animationId);
    void Execute() override;
    CommandPtr CreateInverse() const override;
};

// Puts the recorded marker texts on the frame (replacing or inserting).
class CAddMarkerCommand : public CAnimationEditBaseCommand {
public:
    const std::string type;
    const std::string value;
    const std::int32_t frame;

    CAddMarkerCommand(std::uint32_t animationId, const std::string& markerType, const std::string& markerValue,
                      std::int32_t markerFrame)
        : CAnimationEditBaseCommand(animationId), type(markerType), value(markerValue), frame(markerFrame) {}

    // Null when the animation is gone or has no marker on the frame.
    static std::unique_ptr<CAddMarkerCommand> Capture(std::uint32_t animationId, std::int32_t markerFrame);
    void Execute() override;
    CommandPtr CreateInverse() const override;
};

class CEditMarkerCommand : public CAddMarkerCommand {
public:
    using CAddMarkerCommand::CAddMarkerCommand;

    static std::unique_ptr<CEditMarkerCommand> Capture(std::uint32_t animationId, std::int32_t markerFrame);
    CommandPtr CreateInverse() const override;
};

class CDeleteMarkerCommand : public CAnimationEditBaseCommand {
public:
    const std::int32_t frame;

    CDeleteMarkerCommand(std::uint32_t animationId, std::int32_t markerFrame)
        : CAnimationEditBaseCommand(animationId), frame(markerFrame) {}

    static std::unique_ptr<CDeleteMarkerCommand> Capture(std::uint32_t animationId, std::int32_t markerFrame);
    void Execute() override;
    CommandPtr CreateInverse() const override;
};

class CAnimationChangeScreenSizeCommand : public CUndoRedoCommand {
public:
    const std::uint32_t animation_id;
    const TRect screen;

    CAnimationChangeScreenSizeCommand(std::uint32_t animationId, const TRect& screenRect)
        : animation_id(animationId), screen(screenRect) {}

    static std::unique_ptr<CAnimationChangeScreenSizeCommand> Capture(std::uint32_t animationId);
    void Execute() override;
    CommandPtr CreateInverse() const override;
};

// The caller checks for a duplicate name; the command does not.
class CAnimationChangeNameCommand : public CUndoRedoCommand {
public:
    const std::uint32_t animation_id;
    const std::string name;

    CAnimationChangeNameCommand(std::uint32_t animationId, const std::string& animationName)
        : animation_id(animationId), name(animationName) {}

    static std::unique_ptr<CAnimationChangeNameCommand> Capture(std::uint32_t animationId);
    void Execute() override;
    CommandPtr CreateInverse() const override;
};
