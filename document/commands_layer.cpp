/*
 * Turns a layer into a LayerRecord of plain values and back, and builds on that the add, delete,
 * offset, move and shift commands. RecordLayer walks the layer's subtree; BuildLayer rebuilds it
 * after NeedsMet confirms the record has keys and its texture or referenced animation can still be
 * found, dropping children that fail. Delete keeps only ids, and its inverse re-captures the whole
 * layer while it still exists. Moves are stored as a source position and a target in front of
 * which the layer goes, and PositionAfterMove works out where a move leaves the layer so the
 * inverse can send it back.
 */
#include "document/commands_layer.h"

#include <algorithm>

#include "document/sprite_data_module.h"
#include "document/sprite_image_cell.h"
#include "document/sprite_ref_anim.h"
#include "platform/narrowing.h"

namespace {

// The texture at the recorded position when it is still the same file, else the first
// texture loaded from that file; null when it has gone.
CImageCell* ResolveTexture(const LayerRecord& record) {
    // Without the data module no texture can be looked up, so an image cell that had one cannot be
    // rebuilt.
    if (!SpriteDataModule)
        return nullptr;
    const CTextureImageList& textures = SpriteDataModule->Textures;
    // The recorded position is tried first but accepted only when the path still matches, as
    // another file may now sit there.
    if (CImageCell* texture = textures.TextureAt(record.texture_position); texture && texture->path == record.texture_path)
        return texture;
    // Fallback scan by path: with several textures from one file, the first in list order wins.
    for (const auto& texture : textures.textures)
        if (texture->path == record.texture_path)
            return texture.get();
    return nullptr;
}

bool NeedsMet(const LayerRecord& record) {
    // BuildLayer reads keys.front(), so a record with no keys is never buildable.
    if (record.keys.empty())
        return false;
    switch (record.kind) {
    case kSpriteImageCell:
        // A cell recorded without a texture needs nothing; one recorded with a texture fails once
        // no texture with its path is loaded.
        return !record.has_texture || ResolveTexture(record) != nullptr;
    case kSpriteRefAnim:
        // Likewise a reference fails once its target animation id no longer resolves.
        return !record.has_target || FindAnimation(record.target_id) != nullptr;
    case kSpriteColoredPolygon:
    case kSpriteGroup:
    case kSpriteAnimation:
        return true;
    default:
        // Any other kind is refused, which also makes BuildLayer return null for it.
        return false;
    }
}

void RestoreAnimationFields(CSpriteAnimation& animation, const LayerRecord& record) {
    animation.rect = record.group_rect;
    animation.animation_name = record.animation_name;
    animation.scene = record.scene;
    animation.markers = record.markers;
}

void AddChildren(CSpriteGroup& group, const LayerRecord& record) {
    // Recursive through BuildLayer; a child whose needs fail is skipped while its siblings are
    // still added in recorded order.
    for (const LayerRecord& child : record.children)
        if (std::unique_ptr<CSpriteBase> built = BuildLayer(child))
            group.children.push_back(std::move(built));
}

// The animation when it holds no layer with the record's id and the layer can be built.
CSpriteAnimation* AnimationToAddTo(std::uint32_t animationId, const LayerRecord& record) {
    CSpriteAnimation* animation = FindAnimation(animationId);
    // A second layer under one id would make every id-addressed command ambiguous.
    if (!animation || animation->FindById(record.id) || !NeedsMet(record))
        return nullptr;
    return animation;
}

void AddLayer(std::uint32_t animationId, std::int32_t position, const LayerRecord& record) {
    // CreateInverse runs the same checks through AnimationToAddTo, so Execute and the inverse
    // agree on whether anything is added.
    CSpriteAnimation* animation = AnimationToAddTo(animationId, record);
    if (!animation)
        return;
    std::unique_ptr<CSpriteBase> sprite = BuildLayer(record);
    if (!sprite)
        return;
    // Example with 3 layers: position 1 inserts before the current second layer; position 3, 7 or
    // a negative position stored for a nested layer all append on top.
    if (position >= 0 && position < animation->Count())
        animation->InsertChild(position, sprite);
    else
        animation->children.push_back(std::move(sprite));
}

// The layer when it is one of the animation's own layers (not nested, not the animation).
CSpriteBase* TopLevelLayer(std::uint32_t animationId, std::uint32_t spriteId) {
    CSpriteAnimation* animation = FindAnimation(animationId);
    if (!animation)
        return nullptr;
    CSpriteBase* sprite = animation->FindById(spriteId);
    // IndexOfChild is negative for a layer found deeper in the tree, which therefore does not
    // count as top-level.
    if (!sprite || animation->IndexOfChild(sprite) < 0)
        return nullptr;
    return sprite;
}

void RemoveLayer(std::uint32_t animationId, std::uint32_t spriteId) {
    // The second lookup cannot fail, since TopLevelLayer has just found the animation.
    if (CSpriteBase* sprite = TopLevelLayer(animationId, spriteId))
        FindAnimation(animationId)->RemoveChild(sprite);
}

// The layer with the id when it is of the kind; its position in the animation comes out.
const CSpriteBase* LayerOfKind(std::uint32_t animationId, std::uint32_t spriteId, std::int32_t kind,
                               std::int32_t& position) {
    CSpriteAnimation* animation = FindAnimation(animationId);
    if (!animation)
        return nullptr;
    const CSpriteBase* sprite = animation->FindById(spriteId);
    // The animation itself is refused, so it is never captured as one of its own layers.
    if (!sprite || sprite == animation || sprite->GetKind() != kind)
        return nullptr;
    // A nested layer gets a negative index here, which AddLayer later treats as appending on top.
    position = animation->IndexOfChild(sprite);
    return sprite;
}

template <class Command>
std::unique_ptr<Command> CaptureLayer(std::uint32_t animationId, std::uint32_t spriteId, std::int32_t kind) {
    std::int32_t position = -1;
    const CSpriteBase* sprite = LayerOfKind(animationId, spriteId, kind, position);
    if (!sprite)
        return nullptr;
    // The record is taken whole, children included, and is what the add command later rebuilds
    // from.
    return std::make_unique<Command>(animationId, spriteId, position, RecordLayer(*sprite));
}

// Where the layer at source ends up when moved in front of target among count layers.
std::int32_t PositionAfterMove(std::int32_t source, std::int32_t target, std::int32_t count) {
    // Example with count 5: source 1 in front of target 4 is removed first, so later layers shift
    // down and it lands at 3; source 4 in front of target 1 lands at 1; any target of 5 or more
    // puts it last, at 4.
    if (source == target)
        return source;
    if (target >= count)
        return count - 1;
    return source < target ? target - 1 : target;
}

// What a move command records: the layer is at now and goes back to before.
void MovePositions(std::int32_t now, std::int32_t before, std::int32_t& source, std::int32_t& target) {
    source = now;
    // Moving forward needs a target one past the goal, because the layer's own removal shifts the
    // goal down: now 1, before 3 gives target 4, and PositionAfterMove(1, 4, count) is 3.
    // Saturation keeps before + 1 from overflowing.
    target = now < before ? saturate_cast<std::int32_t>(std::int64_t(before) + 1) : before;
}

void MoveLayer(CSpriteAnimation& animation, std::int32_t source, std::int32_t target) {
    // MoveChild takes the target first and the source second; equal positions are skipped.
    if (source != target)
        animation.MoveChild(target, source);
}

}  // namespace

LayerRecord RecordLayer(const CSpriteBase& sprite) {
    LayerRecord record;
    // Every field is copied by value, so the record stays valid after the layer is destroyed.
    record.kind = sprite.GetKind();
    record.id = sprite.id;
    record.name = sprite.GetName();
    record.tag = sprite.GetTag();
    record.handling_type = sprite.handling_type;
    record.draw_op = sprite.draw_op;
    record.interpolation_filter = sprite.interpolation_filter;
    record.visible = sprite.IsVisible();
    record.lock = sprite.GetLock();
    record.keys = sprite.keys.items;
    switch (record.kind) {
    case kSpriteImageCell: {
        const auto& cell = static_cast<const CSpriteImageCell&>(sprite);
        record.cell = cell.cell;
        if (cell.texture) {
            record.has_texture = true;
            record.texture_path = cell.texture->path;
            // Without the data module the position keeps its default of -1.
            if (SpriteDataModule)
                record.texture_position = SpriteDataModule->Textures.IndexOf(cell.texture);
        }
        break;
    }
    case kSpriteColoredPolygon:
        record.colors = static_cast<const CSpriteColoredPolygon&>(sprite).colors;
        break;
    case kSpriteRefAnim: {
        const auto& ref = static_cast<const CSpriteRefAnim&>(sprite);
        if (const CSpriteAnimation* target = ref.GetTarget()) {
            record.has_target = true;
            // Only the target's id is kept, so a target deleted later makes the record
            // unbuildable.
            record.target_id = target->id;
        }
        record.offset_frame = ref.offset_frame;
        record.offset = ref.offset;
        break;
    }
    default:
        break;
    }
    // These three kinds are read through CSpriteGroup, so the rectangle and children are recorded
    // for each, recursively.
    if (record.kind == kSpriteGroup || record.kind == kSpriteAnimation || record.kind == kSpriteRefAnim) {
        const auto& group = static_cast<const CSpriteGroup&>(sprite);
        record.group_rect = group.rect;
        for (const auto& child : group.children)
            record.children.push_back(RecordLayer(*child));
    }
    // References are also read as CSpriteAnimation, so they carry name, scene and markers too.
    if (record.kind == kSpriteAnimation || record.kind == kSpriteRefAnim) {
        const auto& animation = static_cast<const CSpriteAnimation&>(sprite);
        record.animation_name = animation.animation_name;
        record.scene = animation.scene;
        record.markers = animation.markers;
    }
    return record;
}

std::unique_ptr<CSpriteBase> BuildLayer(const LayerRecord& record) {
    // Besides the texture and target, this guarantees at least one key, so front() below is valid.
    if (!NeedsMet(record))
        return nullptr;
    // Constructors that take a start frame or rectangle get them from the first recorded key; the
    // full key list replaces the layer's keys afterwards.
    const AnimationSequenceItem& first = record.keys.front();
    std::unique_ptr<CSpriteBase> sprite;
    switch (record.kind) {
    case kSpriteImageCell:
        sprite = std::make_unique<CSpriteImageCell>(first.frame, first.attribute.rect,
                                                    record.has_texture ? ResolveTexture(record) : nullptr,
                                                    record.cell, record.id);
        break;
    case kSpriteColoredPolygon: {
        auto polygon = std::make_unique<CSpriteColoredPolygon>(first.frame, first.attribute.rect, record.id);
        polygon->colors = record.colors;
        sprite = std::move(polygon);
        break;
    }
    case kSpriteRefAnim: {
        // A recorded target that has gone was already refused by NeedsMet, so null here only when
        // the reference had no target.
        auto ref = std::make_unique<CSpriteRefAnim>(record.has_target ? FindAnimation(record.target_id) : nullptr,
                                                    record.offset_frame, record.offset, record.id);
        RestoreAnimationFields(*ref, record);
        AddChildren(*ref, record);
        sprite = std::move(ref);
        break;
    }
    case kSpriteGroup: {
        // A group's rectangle comes from the record, not from its first key.
        auto group = std::make_unique<CSpriteGroup>(first.frame, record.group_rect, record.id);
        AddChildren(*group, record);
        sprite = std::move(group);
        break;
    }
    case kSpriteAnimation: {
        auto animation = std::make_unique<CSpriteAnimation>(record.animation_name, record.group_rect, record.scene,
                                                             record.id);
        RestoreAnimationFields(*animation, record);
        AddChildren(*animation, record);
        sprite = std::move(animation);
        break;
    }
    default:
        return nullptr;
    }
    // Set after construction so these fields end equal to the record whatever kind was built.
    sprite->keys.items = record.keys;
    sprite->SetName(record.name);
    sprite->SetTag(record.tag);
    sprite->handling_type = record.handling_type;
    sprite->draw_op = record.draw_op;
    sprite->interpolation_filter = record.interpolation_filter;
    sprite->SetVisible(record.visible);
    sprite->SetLock(record.lock);
    return sprite;
}

// ---- adding and deleting layers of every kind ----

template <std::int32_t Kind>
std::unique_ptr<CAnimationAddLayerCommand<Kind>> CAnimationAddLayerCommand<Kind>::Capture(std::uint32_t animationId,
                                                                                          std::uint32_t spriteId) {
    // LayerOfKind rejects a layer of another kind, so a polygon id captured for an image-cell add
    // gives null.
    return CaptureLayer<CAnimationAddLayerCommand>(animationId, spriteId, Kind);
}

template <std::int32_t Kind>
void CAnimationAddLayerCommand<Kind>::Execute() {
    AddLayer(animation_id, layer_position, layer);
}

template <std::int32_t Kind>
CommandPtr CAnimationAddLayerCommand<Kind>::CreateInverse() const {
    // The delete inverse records ids only, so it can be made before the layer exists.
    if (!AnimationToAddTo(animation_id, layer))
        return nullptr;
    return CAnimationDeleteLayerCommand<Kind>::Capture(animation_id, sprite_id);
}

template <std::int32_t Kind>
std::unique_ptr<CAnimationDeleteLayerCommand<Kind>> CAnimationDeleteLayerCommand<Kind>::Capture(
    std::uint32_t animationId, std::uint32_t spriteId) {
    return std::make_unique<CAnimationDeleteLayerCommand>(animationId, spriteId);
}

template <std::int32_t Kind>
void CAnimationDeleteLayerCommand<Kind>::Execute() {
    RemoveLayer(animation_id, sprite_id);
}

template <std::int32_t Kind>
CommandPtr CAnimationDeleteLayerCommand<Kind>::CreateInverse() const {
    // Only a top-level layer gets an inverse, matching RemoveLayer, which leaves nested ones in
    // place.
    if (!TopLevelLayer(animation_id, sprite_id))
        return nullptr;
    // Records the whole layer and its position, so this must be called before Execute removes it.
    return CAnimationAddLayerCommand<Kind>::Capture(animation_id, sprite_id);
}

// Add and delete exist for these four kinds only; kSpriteAnimation is built only when it appears
// inside a record.
template class CAnimationAddLayerCommand<kSpriteImageCell>;
template class CAnimationAddLayerCommand<kSpriteColoredPolygon>;
template class CAnimationAddLayerCommand<kSpriteRefAnim>;
template class CAnimationAddLayerCommand<kSpriteGroup>;
template class CAnimationDeleteLayerCommand<kSpriteImageCell>;
template class CAnimationDeleteLayerCommand<kSpriteColoredPolygon>;
template class CAnimationDeleteLayerCommand<kSpriteRefAnim>;
template class CAnimationDeleteLayerCommand<kSpriteGroup>;

// ---- references ----

namespace {

CSpriteRefAnim* FindRefAnim(std::uint32_t animationId, std::uint32_t spriteId) {
    CSpriteBase* sprite = FindSprite(animationId, spriteId);
    if (!sprite || sprite->GetKind() != kSpriteRefAnim)
        return nullptr;
    return static_cast<CSpriteRefAnim*>(sprite);
}

}  // namespace

std::unique_ptr<CAnimationChangeOffsetRefAnimCommand> CAnimationChangeOffsetRefAnimCommand::Capture(
    std::uint32_t animationId, std::uint32_t spriteId) {
    const CSpriteRefAnim* ref = FindRefAnim(animationId, spriteId);
    if (!ref)
        return nullptr;
    return std::make_unique<CAnimationChangeOffsetRefAnimCommand>(animationId, spriteId, ref->offset);
}

void CAnimationChangeOffsetRefAnimCommand::Execute() {
    // Only the offset changes; the target and keys stay as they are.
    if (CSpriteRefAnim* ref = FindRefAnim(animation_id, sprite_id))
        ref->offset = offset;
}

// Records the offset still on the layer, so it must precede Execute.
CommandPtr CAnimationChangeOffsetRefAnimCommand::CreateInverse() const { return Capture(animation_id, sprite_id); }

// ---- moves ----

std::unique_ptr<CAnimationExchangeLayerCommand> CAnimationExchangeLayerCommand::Capture(
    std::uint32_t animationId, std::int32_t positionNow, std::int32_t positionBefore) {
    std::int32_t source = 0;
    std::int32_t target = 0;
    // The command stores the move in source and target form, not the two positions passed in.
    MovePositions(positionNow, positionBefore, source, target);
    return std::make_unique<CAnimationExchangeLayerCommand>(animationId, source, target);
}

void CAnimationExchangeLayerCommand::Execute() {
    if (CSpriteAnimation* animation = FindAnimation(animation_id))
        MoveLayer(*animation, source, target);
}

CommandPtr CAnimationExchangeLayerCommand::CreateInverse() const {
    CSpriteAnimation* animation = FindAnimation(animation_id);
    // Null when no layer sits at source, so there is nothing to move back.
    if (!animation || !animation->ChildAt(source))
        return nullptr;
    // Example with 5 layers: source 1, target 4 leaves the layer at 3, so the inverse moves it
    // from 3 back to 1, with target 1 since 3 is past 1.
    return Capture(animation_id, PositionAfterMove(source, target, animation->Count()), source);
}

std::unique_ptr<CAnimationShiftKeyFrameAndChangeLayerCommand> CAnimationShiftKeyFrameAndChangeLayerCommand::Capture(
    std::uint32_t animationId, std::uint32_t spriteId, std::int32_t appliedDelta, std::int32_t positionNow,
    std::int32_t positionBefore) {
    std::int32_t source = 0;
    std::int32_t target = 0;
    MovePositions(positionNow, positionBefore, source, target);
    // Negated in 64 bits and saturated, since negating the int32 minimum would overflow; an
    // applied shift of 3 is stored as -3.
    return std::make_unique<CAnimationShiftKeyFrameAndChangeLayerCommand>(
        animationId, spriteId, saturate_cast<std::int32_t>(-std::int64_t(appliedDelta)), source, target);
}

void CAnimationShiftKeyFrameAndChangeLayerCommand::Execute() {
    // The layer is found by id, not position, so the shift reaches it regardless of the move that
    // follows.
    if (CSpriteBase* sprite = FindSprite(animation_id, sprite_id); sprite && frame_delta != 0)
        sprite->ShiftFrames(frame_delta);
    if (CSpriteAnimation* animation = FindAnimation(animation_id))
        MoveLayer(*animation, source, target);
}

CommandPtr CAnimationShiftKeyFrameAndChangeLayerCommand::CreateInverse() const {
    CSpriteAnimation* animation = FindAnimation(animation_id);
    if (!animation)
        return nullptr;
    const std::int32_t positionAfter =
        animation->ChildAt(source) ? PositionAfterMove(source, target, animation->Count()) : source;
    // frame_delta goes in as the applied delta and Capture negates it again, so the inverse shifts
    // back by the opposite amount.
    return Capture(animation_id, sprite_id, frame_delta, positionAfter, source);
}
