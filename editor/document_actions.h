// The animation list and the document actions: adding, opening, renaming and deleting
// animations, opening and saving projects, the PSD import, the question about unsaved
// changes, and the scene mode that follows the current animation.
#pragma once

#include <Qt>

#include <string>

class QPoint;
class TAnimationForm;
struct TFileDialogOptions;

class TDocumentActions {
public:
    explicit TDocumentActions(TAnimationForm& form) : form_(form) {}
    TDocumentActions(const TDocumentActions&) = delete;
    TDocumentActions& operator=(const TDocumentActions&) = delete;

    // Whether the current animation is a scene: the per-key editors are hidden meanwhile.
    bool SceneMode() const { return scene_mode_; }
    void SetSceneMode(bool scene);
    // Scene mode and the list after the current animation changed.
    void SyncCurrentAnimation();
    // One item per animation, "position - name", carrying its position; none selected.
    void RefreshAnimationList();

    void AddAnimation();
    void OpenSelectedAnimation();
    // Shows the popup at the global point; answers whether rename and delete were offered.
    bool ListMouseUp(Qt::MouseButton button, const QPoint& globalPoint);
    void DeleteSelectedAnimation();
    void RenameSelectedAnimation();

    void OpenExecute();
    void OpenAccept(const std::string& path);
    void OpenProject(const std::string& path);
    void SaveAsBeforeExecute(TFileDialogOptions& options);
    void SaveAsExecute();
    void SaveAsAccept(const std::string& path);
    void PsdImportExecute();
    void PsdImportAccept(const std::string& path);

    // Asks whether to save a changed document; false when the user cancels or the save
    // fails, so the close or the open does not happen.
    bool QuerySaveChanges();
    // Saves to the document's file name, or asks for one when there is none yet.
    bool SaveDocument();
    // Saves to the chosen path (extension forced); false when cancelled or failed.
    bool SaveProjectAs(const std::string& chosen);

private:
    // Caption, screen size, layer and frame after the document switched or changed animations.
    void RefreshAfterDocumentChange();

    TAnimationForm& form_;
    bool scene_mode_ = false;
};
