#include "document/sprite_data_module.h"

#include <utility>

#include "document/render_state.h"
#include "platform/app_data.h"

TSpriteDataModule* SpriteDataModule = nullptr;

TSpriteDataModule::TSpriteDataModule(IMainWindowLink* mainWindow, TObserver* observer) : MainWindow(mainWindow) {
    // Commands and the window reach the document through the global from now on.
    SpriteDataModule = this;
    if (observer)
        observer->SetModel(&SpriteDataModel);
    if (AddDefaultAnimation())
        NotifyObservers();
}

TSpriteDataModule::~TSpriteDataModule() {
    ClearHistory();
    // Layers point at textures, so the animations go first.
    Animations.Clear();
    Textures.Clear();
    if (SpriteDataModule == this)
        SpriteDataModule = nullptr;
}

// ---- history ----

void TSpriteDataModule::PushUndo(CommandPtr command) {
    if (command) {
        UndoList.push_front(std::move(command));
        modified_ = true;
    }
    ClearRedo();
    RefreshHistoryActions();
}

void TSpriteDataModule::RunNewest(CommandList& from, CommandList& to) {
    if (from.empty())
        return;
    // Out of the list while it runs, so a handler that touches the history meanwhile
    // cannot free it; put back in front when it throws.
    CommandPtr command = std::move(from.front());
    from.pop_front();
    CommandPtr inverse;
    try {
        inverse = command->ExecuteWithInverse();
    } catch (...) {
        from.push_front(std::move(command));
        throw;
    }
    command.reset();
    modified_ = true;
    // A null inverse (the target is gone) ends the chain: the step is simply consumed.
    if (inverse)
        to.push_front(std::move(inverse));
    RefreshHistoryActions();
}

void TSpriteDataModule::Undo() { RunNewest(UndoList, RedoList); }

void TSpriteDataModule::Redo() { RunNewest(RedoList, UndoList); }

void TSpriteDataModule::ClearUndo() {
    // Moved out first: a command's destructor never sees a half-cleared list.
    CommandList doomed;
    doomed.swap(UndoList);
}

void TSpriteDataModule::ClearRedo() {
    CommandList doomed;
    doomed.swap(RedoList);
}

void TSpriteDataModule::ClearHistory() {
    ClearUndo();
    ClearRedo();
    RefreshHistoryActions();
}

void TSpriteDataModule::DropNewestUndo() {
    if (UndoList.empty())
        return;
    UndoList.pop_front();
    RefreshHistoryActions();
}

void TSpriteDataModule::RefreshHistoryActions() {
    if (MainWindow)
        MainWindow->UpdateUndoRedoActions();
}

// ---- document ----

void TSpriteDataModule::NotifyObservers() { SpriteDataModel.Notify(); }

bool TSpriteDataModule::AddSpriteToCurrent(std::unique_ptr<CSpriteBase>& sprite) {
    CSpriteAnimation* animation = Animations.Current();
    if (!animation || !sprite)
        return false;
    animation->children.push_back(std::move(sprite));
    return true;
}

void TSpriteDataModule::RenderCurrent(quill::image32& target, const TPoint& origin, std::int32_t zoom,
                                      std::int32_t frame) {
    CSpriteAnimation* animation = Animations.Current();
    if (!animation)
        return;
    animation->Render(target, origin, frame, RenderState(255, zoom, 0));
}

bool TSpriteDataModule::AddDefaultAnimation() { return Animations.AddDefault(TRect(0, 0, 640, 480)); }

void TSpriteDataModule::ClearAnimations() { Animations.Clear(); }

bool TSpriteDataModule::MakeUniqueAnimationName(std::string& name) const { return Animations.MakeUniqueName(name); }

bool TSpriteDataModule::AddAnimation(const std::string& name) {
    return Animations.Add(name, TRect(0, 0, 640, 480), false);
}

bool TSpriteDataModule::SelectAnimation(std::int32_t position) { return Animations.Select(position); }

ProjectLoadResult TSpriteDataModule::LoadFile(const std::string& path) {
    // Animations before textures: image-cell layers point at textures.
    ClearAnimations();
    Textures.Clear();
    ClearHistory();
    FileName = path;
    ProjectLoadResult result;
    {
        CSAMLReader reader(this);
        result.ok = reader.Read(path);
        result.error = reader.ErrorText();
        result.texture_failures = reader.TextureFailures();
    }
    SelectAnimation(0);
    modified_ = false;
    NotifyObservers();
    return result;
}

// ---- paths ----

std::string TSpriteDataModule::ExeFileName() { return ExecutableFileName(); }

std::string TSpriteDataModule::AppDataDir() { return ::AppDataDir(); }

std::string TSpriteDataModule::IniFileName() { return ::IniFileName(); }

void TSpriteDataModule::EnsureAppDataDir() { EnsureDirectory(AppDataDir()); }

std::string TSpriteDataModule::DocumentDir() const {
    const std::size_t slash = FileName.rfind('/');
    if (slash == std::string::npos)
        return {};
    // The root keeps its slash, as a drive keeps its separator.
    return slash == 0 ? std::string("/") : FileName.substr(0, slash);
}

// ---- main window ----

void TSpriteDataModule::SyncMainWindow() {
    if (MainWindow)
        MainWindow->SyncCurrentAnimation();
}

void TSpriteDataModule::BeginAnimationSwitch() {
    if (MainWindow)
        MainWindow->BeginAnimationSwitch();
}

void TSpriteDataModule::EndAnimationSwitch() {
    if (MainWindow)
        MainWindow->EndAnimationSwitch();
}
