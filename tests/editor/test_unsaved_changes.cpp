// Unsaved work is never dropped silently: the document knows whether it changed, and
// closing the window or opening another project asks once whether to save it.
#include "editing_support.h"

#include <QCheckBox>

#include "document/commands_animation.h"
#include "editor/document_actions.h"
#include "editor/draw_grid.h"

using edtest::EditingFixture;
using edtest::FixturePath;
using edtest::ReadFile;
using edtest::TempDir;

namespace {

const char* const kQuestion = "プロジェクトは変更されています。変更を保存しますか？";

}  // namespace

TEST(UnsavedChanges, TheDocumentKnowsWhetherItChanged) {
    EditingFixture f;
    TAnimationForm& w = f.w();
    EXPECT_FALSE(f.document->IsModified());  // just opened
    w.PushCommand(nullptr);
    EXPECT_FALSE(f.document->IsModified());  // nothing recorded
    w.PushCommand(CAnimationOpenCommand::Capture());
    EXPECT_TRUE(f.document->IsModified());

    TempDir dir;
    ASSERT_TRUE(w.DocumentActions().SaveProjectAs(dir.path + "/saved.saml"));
    EXPECT_FALSE(f.document->IsModified());
    w.UndoAction->trigger();
    EXPECT_TRUE(f.document->IsModified());
    ASSERT_TRUE(w.DocumentActions().SaveProjectAs(dir.path + "/saved.saml"));
    w.RedoAction->trigger();
    EXPECT_TRUE(f.document->IsModified());

    // Edits that record no history count too.
    w.OpenProject(FixturePath("timeline.saml"));
    EXPECT_FALSE(f.document->IsModified());
    w.TimeListGridMouseUp(Qt::LeftButton, QPoint(40, w.TimeListGrid->CellRect(0, 1).center().y()));
    EXPECT_TRUE(f.document->IsModified());
}

// Closing the window: each answer, with and without a file name, and a failing save.
TEST(UnsavedChanges, CloseAsksOnce) {
    struct Case {
        const char* name;
        bool change;
        bool named;                         // the document has a file name
        std::vector<TMessageResult> answers;
        std::vector<std::string> files;     // answers of the save dialog ("" cancels)
        bool badFolder;                     // the save goes where nothing can be written
        bool closes;
        std::size_t messages;               // the question and any error
        bool written;
    };
    const std::vector<Case> cases = {
        {"unchanged: nothing asked", false, true, {}, {}, false, true, 0, false},
        {"discard", true, true, {TMessageResult::No}, {}, false, true, 1, false},
        {"cancel", true, true, {TMessageResult::Cancel}, {}, false, false, 1, false},
        {"save to its file", true, true, {TMessageResult::Yes}, {}, false, true, 1, true},
        {"save, asked for a name", true, false, {TMessageResult::Yes}, {"new.saml"}, false, true, 1, true},
        {"save, name dialog cancelled", true, false, {TMessageResult::Yes}, {""}, false, false, 1, false},
        {"save fails", true, true, {TMessageResult::Yes}, {}, true, false, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditingFixture f;
        TAnimationForm& w = f.w();
        TempDir dir;
        const std::string target = (c.badFolder ? dir.path + "/missing/p.saml" : dir.path + "/p.saml");
        f.document->FileName = c.named ? target : std::string();
        for (const std::string& file : c.files)
            f.prompts.files.push_back(file.empty() ? file : dir.path + "/" + file);
        if (c.change)
            w.VisibleKey_CheckBox->click();
        f.prompts.answers.assign(c.answers.begin(), c.answers.end());

        EXPECT_EQ(w.close(), c.closes);
        EXPECT_EQ(w.isVisible(), !c.closes);
        ASSERT_EQ(f.prompts.messages.size(), c.messages);
        if (c.messages) {
            EXPECT_EQ(f.prompts.messages[0].text, kQuestion);
            EXPECT_EQ(f.prompts.messages[0].buttons, TMessageButtons::YesNoCancel);
        }
        const std::string written = c.named ? target : dir.path + "/new.saml";
        EXPECT_EQ(std::filesystem::exists(written), c.written);
        if (c.written) {
            EXPECT_NE(ReadFile(written).find("<animation name=\"Main\""), std::string::npos);
            EXPECT_FALSE(f.document->IsModified());
            EXPECT_EQ(f.document->FileName, written);
        }
        if (!c.closes) {
            EXPECT_TRUE(f.document->IsModified());
        }
    }
}

// Opening another project: the question comes once the file is chosen; cancelling it or
// a failing save keeps the document as it was.
TEST(UnsavedChanges, OpenAsksOnce) {
    struct Case {
        const char* name;
        TMessageResult answer;
        bool badFolder;
        bool opens;
    };
    const Case cases[] = {
        {"discard", TMessageResult::No, false, true},
        {"save", TMessageResult::Yes, false, true},
        {"cancel", TMessageResult::Cancel, false, false},
        {"save fails", TMessageResult::Yes, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditingFixture f;
        TAnimationForm& w = f.w();
        TempDir dir;
        f.document->FileName = c.badFolder ? dir.path + "/missing/p.saml" : dir.path + "/p.saml";
        ASSERT_TRUE(f.document->AddAnimation("Unsaved"));
        w.PushCommand(CDeleteAnimationCommand::Capture(f.document->Animations.Current()->id));
        f.prompts.answers.push_back(c.answer);
        f.prompts.files.push_back(FixturePath("timeline.saml"));
        w.ProjectFileOpen->trigger();
        EXPECT_EQ(f.prompts.messages.at(0).text, kQuestion);
        EXPECT_EQ(f.document->Animations.Exists("Unsaved"), !c.opens);
        EXPECT_EQ(f.document->IsModified(), !c.opens);
        EXPECT_EQ(std::filesystem::exists(dir.path + "/p.saml"), c.answer == TMessageResult::Yes && !c.badFolder);
    }

    // An unchanged document opens without a question.
    EditingFixture f;
    f.prompts.files.push_back(FixturePath("timeline.saml"));
    f.w().ProjectFileOpen->trigger();
    EXPECT_TRUE(f.prompts.messages.empty());
}
