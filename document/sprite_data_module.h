// The one document: animations, textures, the undo and redo history and the file name,
// with the change notification the main window observes.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "document/animations.h"
#include "document/command.h"
#include "document/main_window_link.h"
#include "document/model_observer.h"
#include "document/project_reader.h"
#include "document/psd_import.h"
#include "document/texture_list.h"
#include "imagelib/image.h"
#include "platform/types.h"

class TSpriteDataModule;

// The live document; set while one exists (from the start of its construction).
extern TSpriteDataModule* SpriteDataModule;

class TSpriteDataModule {
public:
    using CommandList = std::list<CommandPtr>;  // front = newest

    // Declared first: destroyed last, after everything that might notify.
    TModel SpriteDataModel;
    CAnimations Animations;
    CTextureImageList Textures;
    CommandList UndoList;
    CommandList RedoList;
    std::string FileName;
    // Not owned; may be null (no window, as in tests that need none).
    IMainWindowLink* MainWindow = nullptr;

    // The observer, when given, is attached before the first notification.
    explicit TSpriteDataModule(IMainWindowLink* mainWindow = nullptr, TObserver* observer = nullptr);
    TSpriteDataModule(const TSpriteDataModule&) = delete;
    TSpriteDataModule& operator=(const TSpriteDataModule&) = delete;
    ~TSpriteDataModule();

    // History.
    // A null command only clears the redo list.
    void PushUndo(CommandPtr command);
    // Both do nothing with an empty list. A command that throws stays at the front.
    void Undo();
    void Redo();
    void ClearUndo();
    void ClearRedo();
    void ClearHistory();
    void DropNewestUndo();
    void RefreshHistoryActions();

    // Whether the document changed since it was created, opened or saved. Recorded
    // commands, undo and redo mark it; edits that record no history mark it themselves.
    bool IsModified() const { return modified_; }
    void SetModified() { modified_ = true; }
    void ClearModified() { modified_ = false; }

    // Document.
    void NotifyObservers();
    // Appends the sprite as the top layer of the current animation and takes it; without
    // a current animation the sprite stays with the caller and false is answered.
    bool AddSpriteToCurrent(std::unique_ptr<CSpriteBase>& sprite);
    void RenderCurrent(quill::image32& target, const TPoint& origin, std::int32_t zoom, std::int32_t frame);
    bool AddDefaultAnimation();
    void ClearAnimations();
    bool MakeUniqueAnimationName(std::string& name) const;
    bool AddAnimation(const std::string& name);
    bool SelectAnimation(std::int32_t position);
    // Reports a file that could not be read or parsed, and the textures that failed to
    // load; the reader's message texts pass to the caller.
    ProjectLoadResult LoadFile(const std::string& path);
    // Adds the PSD file's pixel layers as a new current animation, their PNG files written
    // into folder (document/psd_import.cpp). Throws MessageText when it cannot be opened.
    // Files that would be overwritten are asked about first (see ImportPsdWith).
    void ImportPsd(const std::string& psdPath, const std::string& folder,
                   const PsdOverwriteQuestion& confirmOverwrite = {});

    // Per-user paths; they need no document.
    static std::string ExeFileName();
    static std::string AppDataDir();
    static std::string IniFileName();
    static void EnsureAppDataDir();
    std::string DocumentDir() const;

    // The main window's hooks, skipped when there is no window.
    void SyncMainWindow();
    void BeginAnimationSwitch();
    void EndAnimationSwitch();

private:
    void RunNewest(CommandList& from, CommandList& to);

    bool modified_ = false;
};

// Brackets an animation switch so that the window is restored even when the switch throws.
class AnimationSwitchScope {
public:
    explicit AnimationSwitchScope(TSpriteDataModule& document) : document_(document) {
        document_.BeginAnimationSwitch();
    }
    ~AnimationSwitchScope() { document_.EndAnimationSwitch(); }
    AnimationSwitchScope(const AnimationSwitchScope&) = delete;
    AnimationSwitchScope& operator=(const AnimationSwitchScope&) = delete;

private:
    TSpriteDataModule& document_;
};
