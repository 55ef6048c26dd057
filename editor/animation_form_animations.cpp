// The animation list and the document actions: open, save as, PSD import, and adding,
// opening, renaming and deleting animations.
#include <QAction>
#include <QCloseEvent>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include "document/animation.h"
#include "document/commands_animation.h"
#include "document/project_writer.h"
#include "document/sprite_data_module.h"
#include "editor/animation_form.h"
#include "editor/draw_grid.h"
#include "editor/event_hook.h"
#include "imagelib/image.h"
#include "platform/message_text.h"
#include "platform/prompts.h"

namespace {

const char* const kProjectFilter = "samlファイル(*.saml)|*.saml";
const char* const kPsdFilter = "PSD (PhotoShop) ファイル (*.psd)|*.psd";
const char* const kAnimationNamePrompt = "アニメーションの名前を入力してください";
const char* const kDuplicateName = "同名のアニメーションが既に存在します";
const char* const kErrorCaption = "Error";

// The list position of the selected item, or -1 when none is selected.
int SelectedPosition(QListWidget* list) {
    const QList<QListWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty())
        return -1;
    bool ok = false;
    const int position = selected.front()->data(Qt::UserRole).toInt(&ok);
    return ok ? position : -1;
}

std::string TextureFailuresText(const std::vector<TextureLoadFailure>& failures) {
    std::string text = "次のテクスチャを読み込めませんでした:";
    for (const TextureLoadFailure& failure : failures)
        text += "\n" + failure.path + " (" + failure.error + ")";
    return text + "\nこれらのテクスチャを使うレイヤーはそのまま残してあります（表示されません）。"
                  "保存するとテクスチャとレイヤーは読み込んだとおりに書き戻されます。";
}

// One question for every layer image the PSD import would write over.
std::string OverwriteQuestionText(const std::vector<std::string>& files) {
    constexpr std::size_t kListed = 20;
    std::string text = "次のファイルは既に存在します:";
    for (std::size_t i = 0; i < files.size() && i < kListed; ++i)
        text += "\n" + files[i];
    if (files.size() > kListed)
        text += "\nほか " + std::to_string(files.size() - kListed) + " 件";
    return text + "\n上書きしますか？";
}

// Why a folder cannot take new files, as the system words it; empty when nothing is found.
std::string FolderProblem(const std::string& folder) {
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0)
        return std::strerror(errno);
    if (!S_ISDIR(st.st_mode))
        return std::strerror(ENOTDIR);
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return std::strerror(errno);
    return std::string();
}

std::string LayerWriteFailureText(const std::string& folder, const std::string& error) {
    const std::string problem = FolderProblem(folder);
    return "レイヤー画像をフォルダに書き出せませんでした。\n" + folder + "\n" + (problem.empty() ? error : problem);
}

}  // namespace

// ---- animation list ----

void TAnimationForm::AddAnimationActionExecute() {
    if (!SpriteDataModule)
        return;
    std::string name;
    SpriteDataModule->MakeUniqueAnimationName(name);
    if (!Prompts().InputQuery("新規作成", kAnimationNamePrompt, name))
        return;
    if (!SpriteDataModule->AddAnimation(name)) {
        Prompts().ErrorBox(kDuplicateName, "エラー");
        return;
    }
    PushCommand(CDeleteAnimationCommand::Capture(SpriteDataModule->Animations.Current()->id));
    SyncCurrentAnimation();
    SpriteDataModule->NotifyObservers();
    // The new animation's size and caption, and a layer and frame of its own.
    UpdateForAnimation();
}

void TAnimationForm::AnimationListBoxDblClick() {
    const int position = SelectedPosition(AnimationListBox);
    if (position < 0 || !SpriteDataModule)
        return;
    PushCommand(CAnimationOpenCommand::Capture());
    if (!SpriteDataModule->SelectAnimation(position)) {
        SpriteDataModule->DropNewestUndo();
        return;
    }
    SyncCurrentAnimation();
    SpriteDataModule->NotifyObservers();
    UpdateForAnimation();
}

bool TAnimationForm::AnimationListBoxMouseUp(Qt::MouseButton button, const QPoint& globalPoint) {
    if (button != Qt::RightButton)
        return false;
    MI_RenameAnimation->setVisible(false);
    MI_DelAnimation->setVisible(false);
    const int position = SelectedPosition(AnimationListBox);
    const bool offered = position >= 0 && SpriteDataModule && SpriteDataModule->Animations.At(position);
    if (offered) {
        MI_RenameAnimation->setVisible(true);
        MI_DelAnimation->setVisible(true);
    }
    AnimationList_PopupMenu->popup(globalPoint);
    return offered;
}

void TAnimationForm::MI_DelAnimationClick() {
    const int position = SelectedPosition(AnimationListBox);
    if (position < 0 || !SpriteDataModule)
        return;
    CAnimations& animations = SpriteDataModule->Animations;
    if (animations.Count() <= 1) {
        Prompts().ErrorBox("アニメーションは1つ以上必要です。", "削除エラー");
        return;
    }
    CSpriteAnimation* animation = animations.At(position);
    if (!animation)
        return;
    const std::string text = animation->GetAnimationName() + "を削除しますか？\nこの操作は元に戻せません。";
    if (Prompts().MessageBox(text, "削除確認", TMessageButtons::YesNo) != TMessageResult::Yes)
        return;
    animations.Remove(animation);
    SpriteDataModule->SetModified();
    // Scene mode and the list follow the animation that is current now.
    SyncCurrentAnimation();
    SpriteDataModule->ClearHistory();
    UpdateForAnimation();
    TimeListGrid->viewport()->update();
    RedrawScreen();
}

void TAnimationForm::MI_RenameAnimationClick() {
    const int position = SelectedPosition(AnimationListBox);
    if (position < 0 || !SpriteDataModule)
        return;
    CSpriteAnimation* animation = SpriteDataModule->Animations.At(position);
    if (!animation)
        return;
    std::string name = animation->GetAnimationName();
    if (!Prompts().InputQuery("名前の変更", kAnimationNamePrompt, name))
        return;
    if (SpriteDataModule->Animations.Exists(name)) {
        Prompts().ErrorBox(kDuplicateName, "リネームエラー");
        return;
    }
    PushCommand(CAnimationChangeNameCommand::Capture(animation->id));
    animation->animation_name = name;
    RefreshAnimationList();
    UpdateForAnimation();
}

// ---- projects ----

void TAnimationForm::RefreshAfterDocumentChange() {
    SyncCurrentAnimation();
    SpriteDataModule->NotifyObservers();
    UpdateForAnimation();
    TimeListGrid->viewport()->update();
    RedrawScreen();
}

void TAnimationForm::ProjectFileOpenExecute() {
    TFileDialogOptions options;
    options.filter = kProjectFilter;
    options.default_ext = "saml";
    if (SpriteDataModule)
        options.initial_dir = SpriteDataModule->DocumentDir();
    std::string path;
    if (Prompts().OpenFile(options, path))
        ProjectFileOpenAccept(path);
}

void TAnimationForm::ProjectFileOpenAccept(const std::string& path) {
    if (!QuerySaveChanges())
        return;
    OpenProject(path);
}

void TAnimationForm::OpenProject(const std::string& path) {
    if (!SpriteDataModule)
        return;
    std::vector<std::string> problems;
    try {
        const ProjectLoadResult result = SpriteDataModule->LoadFile(path);
        if (!result.ok)
            problems.push_back(result.error);
        if (!result.texture_failures.empty())
            problems.push_back(TextureFailuresText(result.texture_failures));
    } catch (...) {
        // Refusals of the reader and anything else: the animations read so far go, the
        // textures stay.
        problems.push_back(ExceptionMessage(std::current_exception()));
        SpriteDataModule->ClearAnimations();
    }
    if (!problems.empty()) {
        std::string text;
        for (const std::string& problem : problems)
            text += (text.empty() ? "" : "\n\n") + problem;
        Prompts().ErrorBox(text, kErrorCaption);
    }
    if (SpriteDataModule->Animations.Count() == 0)
        SpriteDataModule->AddDefaultAnimation();
    if (!SpriteDataModule->Animations.Current())
        SpriteDataModule->SelectAnimation(0);
    RefreshAfterDocumentChange();
}

void TAnimationForm::ProjectFileSaveAsBeforeExecute(TFileDialogOptions& options) {
    if (SpriteDataModule && !SpriteDataModule->FileName.empty()) {
        options.initial_dir = SpriteDataModule->FileName;
    }
}

void TAnimationForm::ProjectFileSaveAsExecute() {
    TFileDialogOptions options;
    options.title = "名前を付けて保存";
    options.filter = kProjectFilter;
    options.default_ext = "saml";
    ProjectFileSaveAsBeforeExecute(options);
    std::string path;
    if (Prompts().SaveFile(options, path))
        ProjectFileSaveAsAccept(path);
}

void TAnimationForm::ProjectFileSaveAsAccept(const std::string& chosen) { SaveProjectAs(chosen); }

bool TAnimationForm::SaveProjectAs(const std::string& chosen) {
    if (!SpriteDataModule)
        return false;
    // The dialog asked about the name it showed; a name the extension rule changes is asked here.
    const std::string path = ForceProjectExtension(chosen);
    std::error_code ec;
    if (path != chosen && std::filesystem::exists(path, ec)) {
        if (Prompts().MessageBox(path + " は既に存在します。\n上書きしますか？", "上書き確認",
                                 TMessageButtons::YesNo) != TMessageResult::Yes)
            return false;
    }
    try {
        SaveProject(*SpriteDataModule, path);
    } catch (const std::exception& e) {
        Prompts().ErrorBox(std::string("保存できませんでした。\n") + e.what(), kErrorCaption);
        return false;
    }
    return true;
}

// ---- unsaved changes ----

bool TAnimationForm::SaveDocument() {
    if (!SpriteDataModule)
        return false;
    if (!SpriteDataModule->FileName.empty())
        return SaveProjectAs(SpriteDataModule->FileName);
    TFileDialogOptions options;
    options.title = "名前を付けて保存";
    options.filter = kProjectFilter;
    options.default_ext = "saml";
    std::string path;
    return Prompts().SaveFile(options, path) && SaveProjectAs(path);
}

bool TAnimationForm::QuerySaveChanges() {
    if (!SpriteDataModule || !SpriteDataModule->IsModified())
        return true;
    switch (Prompts().MessageBox("プロジェクトは変更されています。変更を保存しますか？", "保存確認",
                                 TMessageButtons::YesNoCancel)) {
    case TMessageResult::Yes:
        return SaveDocument();
    case TMessageResult::No:
        return true;
    default:
        return false;
    }
}

void TAnimationForm::closeEvent(QCloseEvent* event) {
    bool close = false;
    Guard([&] { close = QuerySaveChanges(); });
    if (close)
        event->accept();
    else
        event->ignore();
}

// ---- PSD import ----

void TAnimationForm::PSDImportFileOpenExecute() {
    TFileDialogOptions options;
    options.filter = kPsdFilter;
    options.default_ext = "psd";
    std::string path;
    if (Prompts().OpenFile(options, path))
        PSDImportFileOpenAccept(path);
}

void TAnimationForm::PSDImportFileOpenAccept(const std::string& path) {
    if (!SpriteDataModule)
        return;
    std::string folder = SpriteDataModule->DocumentDir();
    if (!Prompts().SelectFolder("レイヤー画像出力先フォルダを選択してください", folder))
        return;
    try {
        SpriteDataModule->ImportPsd(path, folder, [this](const std::vector<std::string>& files) {
            return Prompts().MessageBox(OverwriteQuestionText(files), "上書き確認",
                                        TMessageButtons::YesNo) == TMessageResult::Yes;
        });
    } catch (const quill::CErrCodeException& e) {
        // The file was read; a layer picture could not be written into the folder.
        Prompts().ErrorBox(LayerWriteFailureText(folder, e.GetText()), kErrorCaption);
    } catch (...) {
        Prompts().ErrorBox(ExceptionMessage(std::current_exception()), kErrorCaption);
    }
    RefreshAfterDocumentChange();
}

void TAnimationForm::ConnectDocumentActions() {
    connect(AddAnimationAction, &QAction::triggered, this, [this] { Guard([&] { AddAnimationActionExecute(); }); });
    connect(MI_DelAnimation, &QAction::triggered, this, [this] { Guard([&] { MI_DelAnimationClick(); }); });
    connect(MI_RenameAnimation, &QAction::triggered, this, [this] { Guard([&] { MI_RenameAnimationClick(); }); });
    connect(ProjectFileOpen, &QAction::triggered, this, [this] { Guard([&] { ProjectFileOpenExecute(); }); });
    connect(ProjectFileSaveAs, &QAction::triggered, this, [this] { Guard([&] { ProjectFileSaveAsExecute(); }); });
    connect(PSDImportFileOpen, &QAction::triggered, this, [this] { Guard([&] { PSDImportFileOpenExecute(); }); });
    new TEventHook(AnimationListBox->viewport(), [this](QEvent* event) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                Guard([&] { AnimationListBoxDblClick(); });
        } else if (event->type() == QEvent::MouseButtonPress) {
            // The right button leaves the selection as it is: the menu acts on it.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
                return true;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::RightButton) {
                Guard([&] { AnimationListBoxMouseUp(mouse->button(), mouse->globalPosition().toPoint()); });
                return true;
            }
        }
        return false;
    });
}
