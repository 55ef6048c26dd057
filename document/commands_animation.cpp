/*
 * Each command's static Capture records the present state of its target by id, or gives null when
 * the target is gone. CreateInverse usually calls the Capture of the opposite command before
 * Execute runs. Execute looks its target up by id every time, and does nothing when the document
 * or target is missing. The open, add and delete commands run inside an AnimationSwitchScope and
 * then call SyncMainWindow and NotifyObservers; the marker, screen and name commands only change
 * the model.
 */
#include "document/commands_animation.h"

#include "document/sprite_data_module.h"

// ---- open ----

std::unique_ptr<CAnimationOpenCommand> CAnimationOpenCommand::Capture() {
    // With no document or no current animation, the command records none, with id 0.
    const CSpriteAnimation* current = SpriteDataModule ? SpriteDataModule->Animations.Current() : nullptr;
    return std::make_unique<CAnimationOpenCommand>(current != nullptr, current ? current->id : 0);
}

void CAnimationOpenCommand::Execute() {
    TSpriteDataModule* document = SpriteDataModule;
    if (!document)
        return;
    // The recorded state is "none open", so current is cleared directly.
    if (!has_animation) {
        AnimationSwitchScope scope(*document);
        document->Animations.current = nullptr;
        document->SyncMainWindow();
        document->NotifyObservers();
        return;
    }
    CSpriteAnimation* animation = document->Animations.FindById(animation_id);
    // When the recorded animation is gone, nothing changes, and current is not cleared either.
    if (!animation)
        return;
    const std::int32_t position = document->Animations.IndexOf(animation);
    AnimationSwitchScope scope(*document);
    document->SelectAnimation(position);
    document->SyncMainWindow();
    document->NotifyObservers();
}

CommandPtr CAnimationOpenCommand::CreateInverse() const {
    // The present current animation is recorded, so running the inverse reopens it.
    if (has_animation && !FindAnimation(animation_id))
        return nullptr;
    return Capture();
}

// ---- add and delete ----

std::unique_ptr<CAddAnimationCommand> CAddAnimationCommand::Capture(std::uint32_t animationId) {
    // Only the name, screen and scene flag are recorded, not layers or markers.
    const CSpriteAnimation* animation = FindAnimation(animationId);
    if (!animation)
        return nullptr;
    return std::make_unique<CAddAnimationCommand>(animationId, animation->animation_name, animation->rect,
                                                  animation->scene);
}

namespace {

bool CanAddAnimation(const std::string& name, std::uint32_t id) {
    // True only with a document, a free name and a free id.
    return SpriteDataModule && !SpriteDataModule->Animations.Exists(name) && !FindAnimation(id);
}

}  // namespace

void CAddAnimationCommand::Execute() {
    TSpriteDataModule* document = SpriteDataModule;
    if (!document)
        return;
    AnimationSwitchScope scope(*document);
    // Two animations under one id would make every id-addressed command ambiguous.
    if (FindAnimation(animation_id))
        return;
    // False when the name is taken; then the main window is not synced and observers are not
    // notified.
    if (document->Animations.AddWithId(name, screen, scene, animation_id)) {
        document->SyncMainWindow();
        document->NotifyObservers();
    }
}

CommandPtr CAddAnimationCommand::CreateInverse() const {
    // Null whenever Execute would add nothing, so a blocked add leaves nothing to undo.
    if (!CanAddAnimation(name, animation_id))
        return nullptr;
    return CDeleteAnimationCommand::Capture(animation_id);
}

std::unique_ptr<CDeleteAnimationCommand> CDeleteAnimationCommand::Capture(std::uint32_t animationId) {
    return std::make_unique<CDeleteAnimationCommand>(animationId);
}

void CDeleteAnimationCommand::Execute() {
    TSpriteDataModule* document = SpriteDataModule;
    CSpriteAnimation* animation = FindAnimation(animation_id);
    if (!document || !animation)
        return;
    AnimationSwitchScope scope(*document);
    document->Animations.Remove(animation);
    document->SyncMainWindow();
    document->NotifyObservers();
}

// Captured before the removal, while the animation still exists.
CommandPtr CDeleteAnimationCommand::CreateInverse() const { return CAddAnimationCommand::Capture(animation_id); }

// ---- markers ----

std::unique_ptr<CAddMarkerCommand> CAddMarkerCommand::Capture(std::uint32_t animationId, std::int32_t markerFrame) {
    const CSpriteAnimation* animation = FindAnimation(animationId);
    std::string type;
    std::string value;
    // Records the marker that is on the frame now.
    if (!animation || !animation->GetMarker(type, value, markerFrame))
        return nullptr;
    return std::make_unique<CAddMarkerCommand>(animationId, type, value, markerFrame);
}

void CAddMarkerCommand::Execute() {
    if (CSpriteAnimation* animation = FindAnimation(animation_id))
        animation->SetMarker(type, value, frame);
}

CommandPtr CAddMarkerCommand::CreateInverse() const {
    if (!FindAnimation(animation_id))
        return nullptr;
    // The inverse removes the marker from the frame.
    return CDeleteMarkerCommand::Capture(animation_id, frame);
}

std::unique_ptr<CEditMarkerCommand> CEditMarkerCommand::Capture(std::uint32_t animationId, std::int32_t markerFrame) {
    const CSpriteAnimation* animation = FindAnimation(animationId);
    std::string type;
    std::string value;
    if (!animation || !animation->GetMarker(type, value, markerFrame))
        return nullptr;
    return std::make_unique<CEditMarkerCommand>(animationId, type, value, markerFrame);
}

// Records the texts now on the frame; Execute comes from CAddMarkerCommand and writes through
// SetMarker.
CommandPtr CEditMarkerCommand::CreateInverse() const { return CEditMarkerCommand::Capture(animation_id, frame); }

std::unique_ptr<CDeleteMarkerCommand> CDeleteMarkerCommand::Capture(std::uint32_t animationId,
                                                                    std::int32_t markerFrame) {
    return std::make_unique<CDeleteMarkerCommand>(animationId, markerFrame);
}

void CDeleteMarkerCommand::Execute() {
    if (CSpriteAnimation* animation = FindAnimation(animation_id))
        animation->RemoveMarker(frame);
}

// Null when the frame has no marker, so there is nothing to put back.
CommandPtr CDeleteMarkerCommand::CreateInverse() const { return CAddMarkerCommand::Capture(animation_id, frame); }

// ---- screen and name ----

std::unique_ptr<CAnimationChangeScreenSizeCommand> CAnimationChangeScreenSizeCommand::Capture(
    std::uint32_t animationId) {
    const CSpriteAnimation* animation = FindAnimation(animationId);
    if (!animation)
        return nullptr;
    return std::make_unique<CAnimationChangeScreenSizeCommand>(animationId, animation->rect);
}

void CAnimationChangeScreenSizeCommand::Execute() {
    // The rectangle is replaced whole.
    if (CSpriteAnimation* animation = FindAnimation(animation_id))
        animation->rect = screen;
}

CommandPtr CAnimationChangeScreenSizeCommand::CreateInverse() const { return Capture(animation_id); }

std::unique_ptr<CAnimationChangeNameCommand> CAnimationChangeNameCommand::Capture(std::uint32_t animationId) {
    const CSpriteAnimation* animation = FindAnimation(animationId);
    if (!animation)
        return nullptr;
    return std::make_unique<CAnimationChangeNameCommand>(animationId, animation->animation_name);
}

void CAnimationChangeNameCommand::Execute() {
    if (CSpriteAnimation* animation = FindAnimation(animation_id))
        animation->animation_name = name;
}

// The inverse records the name the animation has before the rename.
CommandPtr CAnimationChangeNameCommand::CreateInverse() const { return Capture(animation_id); }
