// Commands that create, delete, move and shift layers. A re-created layer keeps its old id,
// so every other command that addresses it keeps working across undo and redo.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/animation.h"
#include "document/command.h"
#include "document/sprite_colored_polygon.h"

// Everything a layer holds, as plain values, so that undoing its deletion restores it
// whole. Textures and referenced animations are kept by position, path and id, never by
// pointer; they are looked up again when the layer is re-created.
struct LayerRecord {
    std::int32_t kind = kSpriteBase;
    std::uint32_t id = 0;
    std::string name;
    std::int32_t tag = 0;
    std::int32_t handling_type = 0;
    std::int32_t draw_op = 0;
    std::int32_t interpolation_filter = 0;
    bool visible = true;
    bool lock = false;
    std::vector<AnimationSequenceItem> keys;

    // Image cell.
    bool has_texture = false;
    std::int32_t texture_position = -1;
    std::string texture_path;
    std::int32_t cell = 0;

    // Coloured polygon.
    PolygonColors colors;

    // Animation reference.
    bool has_target = false;
    std::uint32_t target_id = 0;
    std::int32_t offset_frame = 0;
    TPoint offset;

    // Group, animation and reference: the own rectangle; animation and reference: the rest.
    TRect group_rect;
    std::string animation_name;
    bool scene = false;
    std::vector<FrameMarker> markers;
    std::vector<LayerRecord> children;
};

// Fills the record from the layer and its subtree.
LayerRecord RecordLayer(const CSpriteBase& sprite);
// A new layer from the record; null when what it needs (its texture, its referenced
// animation) is gone. Children whose needs are gone are left out.
std::unique_ptr<CSpriteBase> BuildLayer(const LayerRecord& record);

template <std::int32_t Kind>
class CAnimationDeleteLayerCommand;

// Re-creates a layer of one kind with its whole subtree. Every kind (image cell, polygon,
// reference, group) shares this one implementation; the kind decides only what Capture
// accepts and which delete command is the inverse.
template <std::int32_t Kind>
class CAnimationAddLayerCommand : public CAnimationBaseCommand {
public:
    const std::int32_t layer_position;  // -1 when the layer was nested
    const LayerRecord layer;

    CAnimationAddLayerCommand(std::uint32_t animationId, std::uint32_t spriteId, std::int32_t position,
                              LayerRecord record)
        : CAnimationBaseCommand(animationId, spriteId), layer_position(position), layer(std::move(record)) {}

    // Null unless the animation holds a layer of the kind with the id.
    static std::unique_ptr<CAnimationAddLayerCommand> Capture(std::uint32_t animationId, std::uint32_t spriteId);
    // Inserts the layer before the one at its old position, or on top when that is out of
    // range. Nothing when the animation or what the layer needs (its texture, its
    // referenced animation) is gone, or the id is taken.
    void Execute() override;
    // Null when Execute would add nothing.
    CommandPtr CreateInverse() const override;
};

// Removes one of the animation's own layers; a nested one is left alone.
template <std::int32_t Kind>
class CAnimationDeleteLayerCommand : public CAnimationBaseCommand {
public:
    CAnimationDeleteLayerCommand(std::uint32_t animationId, std::uint32_t spriteId)
        : CAnimationBaseCommand(animationId, spriteId) {}

    static std::unique_ptr<CAnimationDeleteLayerCommand> Capture(std::uint32_t animationId, std::uint32_t spriteId);
    void Execute() override;
    CommandPtr CreateInverse() const override;
};

extern template class CAnimationAddLayerCommand<kSpriteImageCell>;
extern template class CAnimationAddLayerCommand<kSpriteColoredPolygon>;
extern template class CAnimationAddLayerCommand<kSpriteRefAnim>;
extern template class CAnimationAddLayerCommand<kSpriteGroup>;
extern template class CAnimationDeleteLayerCommand<kSpriteImageCell>;
extern template class CAnimationDeleteLayerCommand<kSpriteColoredPolygon>;
extern template class CAnimationDeleteLayerCommand<kSpriteRefAnim>;
extern template class CAnimationDeleteLayerCommand<kSpriteGroup>;

using CAnimationAddSpriteCommand = CAnimationAddLayerCommand<kSpriteImageCell>;
using CAnimationDeleteSpriteCommand = CAnimationDeleteLayerCommand<kSpriteImageCell>;
using CAnimationAddPolygonCommand = CAnimationAddLayerCommand<kSpriteColoredPolygon>;
using CAnimationDeletePolygonCommand = CAnimationDeleteLayerCommand<kSpriteColoredPolygon>;
using CAnimationAddRefAnimCommand = CAnimationAddLayerCommand<kSpriteRefAnim>;
using CAnimationDeleteRefAnimCommand = CAnimationDeleteLayerCommand<kSpriteRefAnim>;
using CAnimationAddGroupCommand = CAnimationAddLayerCommand<kSpriteGroup>;
using CAnimationDeleteGroupCommand = CAnimationDeleteLayerCommand<kSpriteGroup>;

class CAnimationChangeOffsetRefAnimCommand : public CAnimationBaseCommand {
public:
    const TPoint offset;

    CAnimationChangeOffsetRefAnimCommand(std::uint32_t animationId, std::uint32_t spriteId, const TPoint& recorded)
        : CAnimationBaseCommand(animationId, spriteId), offset(recorded) {}

    // Null unless the layer is an animation reference.
    static std::unique_ptr<CAnimationChangeOffsetRefAnimCommand> Capture(std::uint32_t animationId,
                                                                         std::uint32_t spriteId);
    void Execute() override;
    CommandPtr CreateInverse() const override;
};

// Moves a layer from one position back to another.
class CAnimationExchangeLayerCommand : public CUndoRedoCommand {
public:
    const std::uint32_t animation_id;
    const std::int32_t source;
    const std::int32_t target;

    CAnimationExchangeLayerCommand(std::uint32_t animationId, std::int32_t sourcePosition,
                                   std::int32_t targetPosition)
        : animation_id(animationId), source(sourcePosition), target(targetPosition) {}

    // positionNow: where the layer is; positionBefore: where it goes back to.
    static std::unique_ptr<CAnimationExchangeLayerCommand> Capture(std::uint32_t animationId,
                                                                   std::int32_t positionNow,
                                                                   std::int32_t positionBefore);
    void Execute() override;
    CommandPtr CreateInverse() const override;
};

// Shifts a layer's keys back in time and moves it back to its old position.
class CAnimationShiftKeyFrameAndChangeLayerCommand : public CAnimationBaseCommand {
public:
    const std::int32_t frame_delta;
    const std::int32_t source;
    const std::int32_t target;

    CAnimationShiftKeyFrameAndChangeLayerCommand(std::uint32_t animationId, std::uint32_t spriteId,
                                                 std::int32_t delta, std::int32_t sourcePosition,
                                                 std::int32_t targetPosition)
        : CAnimationBaseCommand(animationId, spriteId), frame_delta(delta), source(sourcePosition),
          target(targetPosition) {}

    // appliedDelta: how far the layer was shifted; it is shifted by the negation.
    static std::unique_ptr<CAnimationShiftKeyFrameAndChangeLayerCommand> Capture(
        std::uint32_t animationId, std::uint32_t spriteId, std::int32_t appliedDelta, std::int32_t positionNow,
        std::int32_t positionBefore);
    void Execute() override;
    CommandPtr CreateInverse() const override;
};
