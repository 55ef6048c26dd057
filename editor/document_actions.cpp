// The animation list and the document actions: open, save as, PSD import, and adding,
// opening, renaming and deleting animations.
#include "editor/document_actions.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <list>

#include <sys/stat.h>
#include <unistd.h>

#include "document/animation.h"
#include "document/commands_animation.h"
#include "document/project_writer.h"
#include "document/sprite_data_module.h"
#include "editor/animation_form.h"
#include "editor/components/number_edit.h"
#include "editor/draw_grid.h"
#include "imagelib/image.h"
#include "platform/message_text.h"
#include "platform/prompts.h"

namespace {

// Each filter pairs a description with a file pattern, separated by '|'. kDuplicateName is shown
// both when adding and when renaming runs into a name that is already taken.
const char* const kProjectFilter = "samlファイル(*.saml)|*.saml";
const char* const kPsdFilter = "PSD (PhotoShop) ファイル (*.psd)|*.psd";
const char* const kAnimationNamePrompt = "アニメーションの名前を入力してください";
const char* const kDuplicateName = "同名のアニメーションが既に存在します";
const char* const kErrorCaption = "Error";

// The list position of the selected item, or -1 when none is selected.
int SelectedPosition(QListWidget* list) {
    // Only the first selected item counts. Its position comes from the Qt::UserRole data that
    // RefreshAnimationList stores, not from the row number. Data that does not convert to an int
    // also yields -1.
    const QList<QListWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty())
        return -1;
    bool ok = false;
    const int position = selected.front()->data(Qt::UserRole).toInt(&ok);
    return ok ? position : -1;
}

// A path of any length as a message shows it: a very long one by its start and its end,
// cut between UTF-8 characters.
std::string ShownPath(const std::string& path) {
    // Paths up to 600 bytes are returned whole. For a 1000-byte path the head starts as bytes 0 to
    // 199 and the tail as byte 800 onward, with an ellipsis between them.
    constexpr std::size_t kPart = 200;
    if (path.size() <= 3 * kPart)
        return path;
    // UTF-8 continuation bytes have the form 10xxxxxx, so masking with 0xC0 leaves 0x80.
    const auto continuation = [&](std::size_t i) { return (static_cast<unsigned char>(path[i]) & 0xC0) == 0x80; };
    std::size_t head = kPart, tail = path.size() - kPart;
    // Moving head back to a lead byte ends the kept start before a whole character. Moving tail
    // forward past continuation bytes starts the kept end on a whole character. Either way, no
    // multibyte character is split.
    while (head > 0 && continuation(head))
        --head;
    while (tail < path.size() && continuation(tail))
        ++tail;
    return path.substr(0, head) + "…" + path.substr(tail);
}

// Each failed texture gets its own line: the shortened path followed by the loader's error in
// parentheses.
std::string TextureFailuresText(const std::vector<TextureLoadFailure>& failures) {
    std::string text = "次のテクスチャを読み込めませんでした:";
    for (const TextureLoadFailure& failure : failures)
        text += "\n" + ShownPath(failure.path) + " (" + failure.error + ")";
    return text + "\nこれらのテクスチャを使うレイヤーはそのまま残してあります（表示されません）。"
                  "保存するとテクスチャとレイヤーは読み込んだとおりに書き戻されます。";
}

// One question for every layer image the PSD import would write over.
std::string OverwriteQuestionText(const std::vector<std::string>& files) {
    // At most 20 files are listed. With 25 existing files, 20 names are shown, followed by a line
    // counting the 5 others.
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
    // The checks run in order: stat fails, then the path is not a directory, then it lacks write
    // or search permission. errno is read right after the call that failed.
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
    // The folder's own problem first; the error follows, as it says which files were removed.
    const std::string problem = FolderProblem(folder);
    return "レイヤー画像をフォルダに書き出せませんでした。\n" + folder + "\n" +
           (problem.empty() ? error : problem + "\n" + error);
}

}  // namespace

// ---- scene mode and the list ----

void TDocumentActions::SetSceneMode(bool scene) {
    // Entering a scene hides the per-key editors and the Shape tab; leaving it shows them again.
    // The tab is hidden with setTabVisible rather than by hiding the page.
    const bool show = !scene;
    TAnimationForm& f = form_;
    for (QWidget* w : {static_cast<QWidget*>(f.MediaDrawGrid), static_cast<QWidget*>(f.AlphaBlendRatioLabel),
                       static_cast<QWidget*>(f.AlphaBlendRatioNumberEdit), static_cast<QWidget*>(f.RotAngle_Label),
                       static_cast<QWidget*>(f.RotAngle_NumberEdit), static_cast<QWidget*>(f.ResetPivot_Button),
                       static_cast<QWidget*>(f.SpriteUserData_NumberEdit),
                       static_cast<QWidget*>(f.SpriteUserData_Label), static_cast<QWidget*>(f.VisibleKey_CheckBox),
                       static_cast<QWidget*>(f.HFlip_CheckBox), static_cast<QWidget*>(f.VFlip_CheckBox)})
        w->setVisible(show);
    f.MediaPageControl->setTabVisible(f.MediaPageControl->indexOf(f.Shape_TabSheet), show);
    scene_mode_ = scene;
}

void TDocumentActions::SyncCurrentAnimation() {
    // With no data module or no current animation, the form is put in non-scene mode.
    CSpriteAnimation* animation = SpriteDataModule ? SpriteDataModule->Animations.Current() : nullptr;
    SetSceneMode(animation ? animation->scene : false);
    RefreshAnimationList();
}

void TDocumentActions::RefreshAnimationList() {
    QListWidget* list = form_.AnimationListBox;
    list->clear();
    // Whatever renamed or switched the animations (a command run, undone or redone), the
    // caption shows the same names as the list.
    form_.ShowCaption();
    if (!SpriteDataModule)
        return;
    // ListNames fills name/position pairs. The list shows "position - name" and keeps the position
    // in the item for SelectedPosition.
    std::list<std::pair<std::string, std::int32_t>> names;
    SpriteDataModule->Animations.ListNames(names);
    for (const auto& [name, position] : names) {
        auto* item = new QListWidgetItem(QString::number(position) + QStringLiteral(" - ") +
                                         QString::fromStdString(name));
        item->setData(Qt::UserRole, position);
        list->addItem(item);
    }
    // After the refill no row is current, so the user must pick again before opening, renaming or
    // deleting.
    list->setCurrentRow(-1);
}

// ---- animation list ----

void TDocumentActions::AddAnimation() {
    if (!SpriteDataModule)
        return;
    std::string name;
    // The unique name is only a proposal the user can edit. Cancelling the prompt leaves the
    // document untouched.
    SpriteDataModule->MakeUniqueAnimationName(name);
    if (!form_.Prompts().InputQuery("新規作成", kAnimationNamePrompt, name))
        return;
    if (!SpriteDataModule->AddAnimation(name)) {
        form_.Prompts().ErrorBox(kDuplicateName, "エラー");
        return;
    }
    // The command is pushed only after AddAnimation succeeded. It is captured with the id of the
    // animation that is current after the add.
    form_.PushCommand(CDeleteAnimationCommand::Capture(SpriteDataModule->Animations.Current()->id));
    SyncCurrentAnimation();
    SpriteDataModule->NotifyObservers();
    // The new animation's size and caption, and a layer and frame of its own.
    form_.UpdateForAnimation();
}

void TDocumentActions::OpenSelectedAnimation() {
    const int position = SelectedPosition(form_.AnimationListBox);
    if (position < 0 || !SpriteDataModule)
        return;
    // The command is captured before the switch. If SelectAnimation fails, DropNewestUndo runs and
    // nothing is refreshed.
    form_.PushCommand(CAnimationOpenCommand::Capture());
    if (!SpriteDataModule->SelectAnimation(position)) {
        SpriteDataModule->DropNewestUndo();
        return;
    }
    SyncCurrentAnimation();
    SpriteDataModule->NotifyObservers();
    form_.UpdateForAnimation();
}

bool TDocumentActions::ListMouseUp(Qt::MouseButton button, const QPoint& globalPoint) {
    if (button != Qt::RightButton)
        return false;
    // Rename and delete are hidden first, then shown only when the selection names an existing
    // animation. The popup opens either way.
    form_.MI_RenameAnimation->setVisible(false);
    form_.MI_DelAnimation->setVisible(false);
    const int position = SelectedPosition(form_.AnimationListBox);
    const bool offered = position >= 0 && SpriteDataModule && SpriteDataModule->Animations.At(position);
    if (offered) {
        form_.MI_RenameAnimation->setVisible(true);
        form_.MI_DelAnimation->setVisible(true);
    }
    form_.AnimationList_PopupMenu->popup(globalPoint);
    return offered;
}

void TDocumentActions::DeleteSelectedAnimation() {
    const int position = SelectedPosition(form_.AnimationListBox);
    if (position < 0 || !SpriteDataModule)
        return;
    CAnimations& animations = SpriteDataModule->Animations;
    // The last remaining animation cannot be deleted; the user gets an error instead.
    if (animations.Count() <= 1) {
        form_.Prompts().ErrorBox("アニメーションは1つ以上必要です。", "削除エラー");
        return;
    }
    CSpriteAnimation* animation = animations.At(position);
    if (!animation)
        return;
    const std::string text = animation->GetAnimationName() + "を削除しますか？\nこの操作は元に戻せません。";
    if (form_.Prompts().MessageBox(text, "削除確認", TMessageButtons::YesNo) != TMessageResult::Yes)
        return;
    // After the removal the document is marked modified and the history is cleared. The
    // confirmation text says the step cannot be undone.
    animations.Remove(animation);
    SpriteDataModule->SetModified();
    // Scene mode and the list follow the animation that is current now.
    SyncCurrentAnimation();
    SpriteDataModule->ClearHistory();
    form_.UpdateForAnimation();
    // The time list is repainted because the current animation may have changed.
    form_.TimeListGrid->viewport()->update();
    form_.RedrawScreen();
}

void TDocumentActions::RenameSelectedAnimation() {
    const int position = SelectedPosition(form_.AnimationListBox);
    if (position < 0 || !SpriteDataModule)
        return;
    CSpriteAnimation* animation = SpriteDataModule->Animations.At(position);
    if (!animation)
        return;
    std::string name = animation->GetAnimationName();
    if (!form_.Prompts().InputQuery("名前の変更", kAnimationNamePrompt, name))
        return;
    // The check receives only the new name and does not exclude the animation being renamed.
    if (SpriteDataModule->Animations.Exists(name)) {
        form_.Prompts().ErrorBox(kDuplicateName, "リネームエラー");
        return;
    }
    // The command is captured before the name is assigned below.
    form_.PushCommand(CAnimationChangeNameCommand::Capture(animation->id));
    animation->animation_name = name;
    RefreshAnimationList();
    form_.UpdateForAnimation();
}

// ---- projects ----

void TDocumentActions::RefreshAfterDocumentChange() {
    // The order matters: scene mode and the list come first, then the observers, then the form's
    // size, layers and frames, and finally the repaints.
    SyncCurrentAnimation();
    SpriteDataModule->NotifyObservers();
    form_.UpdateForAnimation();
    form_.TimeListGrid->viewport()->update();
    form_.RedrawScreen();
}

void TDocumentActions::OpenExecute() {
    TFileDialogOptions options;
    options.filter = kProjectFilter;
    options.default_ext = "saml";
    // The open dialog starts in the document's folder only when a data module exists.
    if (SpriteDataModule)
        options.initial_dir = SpriteDataModule->DocumentDir();
    std::string path;
    if (form_.Prompts().OpenFile(options, path))
        OpenAccept(path);
}

void TDocumentActions::OpenAccept(const std::string& path) {
    // A cancelled or failed save aborts the open.
    if (!QuerySaveChanges())
        return;
    OpenProject(path);
}

void TDocumentActions::OpenProject(const std::string& path) {
    if (!SpriteDataModule)
        return;
    std::vector<std::string> problems;
    // A load error and texture failures can both occur for one file. They are collected and shown
    // in one box, separated by blank lines.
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
        // This clearing happens only when an exception was thrown. A result with ok false leaves
        // the animations as LoadFile left them.
        SpriteDataModule->ClearAnimations();
    }
    if (!problems.empty()) {
        std::string text;
        for (const std::string& problem : problems)
            text += (text.empty() ? "" : "\n\n") + problem;
        form_.Prompts().ErrorBox(text, kErrorCaption);
    }
    // Whatever the outcome, the document ends with at least one animation and a current one, so
    // the form always has something to show.
    if (SpriteDataModule->Animations.Count() == 0)
        SpriteDataModule->AddDefaultAnimation();
    if (!SpriteDataModule->Animations.Current())
        SpriteDataModule->SelectAnimation(0);
    RefreshAfterDocumentChange();
}

void TDocumentActions::SaveAsBeforeExecute(TFileDialogOptions& options) {
    // The save dialog starts from the current file name when the document has one.
    if (SpriteDataModule && !SpriteDataModule->FileName.empty()) {
        options.initial_dir = SpriteDataModule->FileName;
    }
}

void TDocumentActions::SaveAsExecute() {
    TFileDialogOptions options;
    options.title = "名前を付けて保存";
    options.filter = kProjectFilter;
    options.default_ext = "saml";
    SaveAsBeforeExecute(options);
    std::string path;
    if (form_.Prompts().SaveFile(options, path))
        SaveAsAccept(path);
}

void TDocumentActions::SaveAsAccept(const std::string& chosen) { SaveProjectAs(chosen); }

bool TDocumentActions::SaveProjectAs(const std::string& chosen) {
    if (!SpriteDataModule)
        return false;
    // The dialog asked about the name it showed; a name the extension rule changes is asked here.
    const std::string path = ForceProjectExtension(chosen);
    std::error_code ec;
    // The user is asked here only when forcing the extension changed the path and that path
    // already exists. Answering No returns false without saving. The error_code overload keeps a
    // failed existence check from throwing.
    if (path != chosen && std::filesystem::exists(path, ec)) {
        if (form_.Prompts().MessageBox(path + " は既に存在します。\n上書きしますか？", "上書き確認",
                                 TMessageButtons::YesNo) != TMessageResult::Yes)
            return false;
    }
    try {
        // Only std::exception is caught here; its what() text is shown after the failure message.
        SaveProject(*SpriteDataModule, path);
    } catch (const std::exception& e) {
        form_.Prompts().ErrorBox(std::string("保存できませんでした。\n") + e.what(), kErrorCaption);
        return false;
    }
    return true;
}

// ---- unsaved changes ----

bool TDocumentActions::SaveDocument() {
    if (!SpriteDataModule)
        return false;
    // A document that has a file name is saved through SaveProjectAs, so the extension rule is
    // applied again.
    if (!SpriteDataModule->FileName.empty())
        return SaveProjectAs(SpriteDataModule->FileName);
    TFileDialogOptions options;
    options.title = "名前を付けて保存";
    options.filter = kProjectFilter;
    options.default_ext = "saml";
    std::string path;
    // A cancelled dialog short-circuits to false without calling SaveProjectAs.
    return form_.Prompts().SaveFile(options, path) && SaveProjectAs(path);
}

bool TDocumentActions::QuerySaveChanges() {
    if (!SpriteDataModule || !SpriteDataModule->IsModified())
        return true;
    // Yes returns whether the save succeeded. No discards the changes and returns true. Cancel, or
    // any other answer, returns false.
    switch (form_.Prompts().MessageBox("プロジェクトは変更されています。変更を保存しますか？", "保存確認",
                                 TMessageButtons::YesNoCancel)) {
    case TMessageResult::Yes:
        return SaveDocument();
    case TMessageResult::No:
        return true;
    default:
        return false;
    }
}

// ---- PSD import ----

void TDocumentActions::PsdImportExecute() {
    TFileDialogOptions options;
    options.filter = kPsdFilter;
    options.default_ext = "psd";
    std::string path;
    if (form_.Prompts().OpenFile(options, path))
        PsdImportAccept(path);
}

void TDocumentActions::PsdImportAccept(const std::string& path) {
    if (!SpriteDataModule)
        return;
    // The folder starts as the document's folder. Cancelling the folder choice stops the import
    // before anything is read.
    std::string folder = SpriteDataModule->DocumentDir();
    if (!form_.Prompts().SelectFolder("レイヤー画像出力先フォルダを選択してください", folder))
        return;
    try {
        // ImportPsd receives the list of existing files. The callback returns true only when the
        // user answers Yes to overwriting them all.
        SpriteDataModule->ImportPsd(path, folder, [this](const std::vector<std::string>& files) {
            return form_.Prompts().MessageBox(OverwriteQuestionText(files), "上書き確認",
                                        TMessageButtons::YesNo) == TMessageResult::Yes;
        });
    } catch (const quill::CErrCodeException& e) {
        // The file was read; a layer picture could not be written into the folder.
        form_.Prompts().ErrorBox(LayerWriteFailureText(folder, e.GetText()), kErrorCaption);
    } catch (...) {
        form_.Prompts().ErrorBox(ExceptionMessage(std::current_exception()), kErrorCaption);
    }
    // The refresh runs after errors too, so the form shows whatever state the import left.
    RefreshAfterDocumentChange();
}

