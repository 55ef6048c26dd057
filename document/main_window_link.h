// What the document asks of the window that shows it. The editor implements this; the
// document never sees the window's own type.
#pragma once

class IMainWindowLink {
public:
    virtual ~IMainWindowLink() = default;

    // The history changed: enable Undo and Redo by whether their lists hold commands.
    virtual void UpdateUndoRedoActions() = 0;
    // The current animation changed: refresh the scene mode and the animation list.
    virtual void SyncCurrentAnimation() = 0;
    // Bracket a change of the animation list or of the current animation; the view is
    // reset (canvas fitted, view recentred, layer and frame 0) when the switch ends.
    virtual void BeginAnimationSwitch() = 0;
    virtual void EndAnimationSwitch() = 0;
};
