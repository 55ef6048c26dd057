// Opening, saving and PSD import through the real handlers with scripted dialogs: what
// the window shows afterwards, what the document holds and which failures are reported.
#include "document_actions_support.h"

#include <QAction>
#include <QImage>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <regex>

#include "document/animation.h"
#include "document/commands_animation.h"
#include "editor/canvas_view.h"
#include "editor/canvas_viewer.h"
#include "editor/components/number_edit.h"
#include "editor/draw_grid.h"
#include "tests/document/document_compare.h"

using edtest::ActionsFixture;
using edtest::FixturePath;
using edtest::TempDir;

namespace {

std::uint32_t CanvasPixel(TAnimationForm& w, int x, int y) {
    return reinterpret_cast<const std::uint32_t*>(w.CanvasViewer().ScreenBitmap().constScanLine(y))[x];
}

// The description without the file name and without ids, which a reload renumbers.
DocumentLines Contents(const TSpriteDataModule& doc) {
    DocumentLines lines = DescribeDocument(doc);
    lines.erase(lines.begin());
    static const std::regex id(" id=[0-9]+");
    for (std::string& line : lines)
        line = std::regex_replace(line, id, "");
    return lines;
}

bool Reddish(std::uint32_t p) { return ((p >> 16) & 0xFF) >= 0xF0 && ((p >> 8) & 0xFF) < 0x10 && (p & 0xFF) < 0x10; }

std::string Caption(TAnimationForm& w) { return w.windowTitle().toStdString(); }

}  // namespace

TEST(DocumentActions, OpenFixtureFillsListCanvasAndTimeLine) {
    ActionsFixture f;
    TAnimationForm& w = f.w();
    f.prompts.files.push_back(FixturePath("timeline.saml"));
    w.ProjectFileOpen->trigger();

    EXPECT_TRUE(f.prompts.messages.empty());
    EXPECT_EQ(f.ListTexts(), (std::vector<std::string>{"0 - Main", "1 - Second"}));
    EXPECT_EQ(f.CurrentName(), "Main");
    EXPECT_EQ(Caption(w), "Quillet - Main");
    EXPECT_EQ(w.ScreenWidth_NumberEdit->Value(), 320);
    EXPECT_EQ(w.ScreenHeight_NumberEdit->Value(), 240);
    EXPECT_EQ(f.document->FileName, FixturePath("timeline.saml"));
    EXPECT_FALSE(w.UndoAction->isEnabled());
    EXPECT_EQ(w.TimeLine().CurrentFrame(), 0);
    EXPECT_EQ(w.TimeLine().CurrentLayer(), 0);

    // The layer column at frame 0: the second polygon has no key range there yet.
    EXPECT_EQ(w.TimeListGrid->Cell(0, 1).toStdString(), "Polygon [X : 10, Y : 20, W : 30, H : 10]");
    EXPECT_EQ(w.TimeListGrid->Cell(0, 2).toStdString(), "Polygon");
    EXPECT_TRUE(w.TimeListGrid->Cell(0, 3).isEmpty());
    // Key cells: exists (1), visible (2), key here (4).
    EXPECT_EQ(w.SpriteStateAt(0, 0), 7);
    EXPECT_EQ(w.SpriteStateAt(0, 2), 3);
    EXPECT_EQ(w.SpriteStateAt(0, 4), 5);
    EXPECT_EQ(w.SpriteStateAt(0, 5), 0);
    EXPECT_EQ(w.SpriteStateAt(1, 2), 7);
    EXPECT_EQ(w.SpriteStateAt(2, 0), 0);

    // The red polygon on the canvas at (10, 20)-(40, 30), white around it.
    const TPoint o = w.ViewOrigin();
    const int s = w.ScaleFactor();
    // (The alpha blend at full opacity leaves a trace of the white below: red enough.)
    EXPECT_PRED1(Reddish, CanvasPixel(w, (10 + o.X) * s, (20 + o.Y) * s));
    EXPECT_PRED1(Reddish, CanvasPixel(w, (40 + o.X) * s - 1, (30 + o.Y) * s - 1));
    EXPECT_EQ(CanvasPixel(w, (40 + o.X) * s, (25 + o.Y) * s), 0xFFFFFFFFu);
    EXPECT_EQ(CanvasPixel(w, (25 + o.X) * s, (20 + o.Y) * s - 1), 0xFFFFFFFFu);
}

// A screen larger than any export is opened as the file says: the size boxes show it, the
// canvas keeps the size of its widget, and a save writes the size back unchanged. A texture
// path longer than any file can have is reported by its start and its end.
TEST(DocumentActions, HugeScreensAndLongTexturePathsOpenCheaply) {
    ActionsFixture f;
    TAnimationForm& w = f.w();
    TempDir dir;
    std::string src;
    while (src.size() < 100000)
        src += "a/";
    src += "t.png";
    const std::string animation = "<animation name=\"Huge\" width=\"2147483647\" height=\"100000\">";
    const std::string path =
        dir.Write("huge.saml", "<?xml version=\"1.0\"?><saml profile=\"1\" version=\"1.0\"><textures><texture src=\"" +
                                   src + "\"/></textures><animations>" + animation +
                                   "<sprites><sprite type=\"polygon\"><keyframes><keyframe x=\"-20\" y=\"-20\" "
                                   "width=\"40\" height=\"40\"/></keyframes></sprite></sprites></animation>"
                                   "</animations></saml>");
    w.OpenProject(path);
    ASSERT_EQ(f.prompts.messages.size(), 1u);
    const std::string& message = f.prompts.messages[0].text;
    EXPECT_LT(message.size(), 1000u);
    EXPECT_NE(message.find("\n" + dir.path + "/a/a/"), std::string::npos) << message;
    EXPECT_NE(message.find("…"), std::string::npos) << message;
    EXPECT_NE(message.find("/a/a/t.png (" + std::string(std::strerror(ENAMETOOLONG)) + ")"), std::string::npos)
        << message;
    EXPECT_EQ(w.ScreenWidth_NumberEdit->Value(), 2147483647);
    EXPECT_EQ(w.ScreenHeight_NumberEdit->Value(), 100000);
    w.RedrawScreen();
    const QImage& canvas = w.CanvasViewer().ScreenBitmap();
    EXPECT_EQ(canvas.width(), w.ScreenImage->width());
    EXPECT_EQ(canvas.height(), w.ScreenImage->height());
    w.ProjectFileSaveAsAccept(dir.path + "/again.saml");
    const std::string saved = edtest::ReadFile(dir.path + "/again.saml");
    EXPECT_NE(saved.find(animation), std::string::npos);
    EXPECT_NE(saved.find("<texture src=\"" + src + "\" />"), std::string::npos);
}

TEST(DocumentActions, SaveAndReopenGiveTheSameDocument) {
    ActionsFixture f;
    TAnimationForm& w = f.w();
    TempDir dir;
    w.OpenProject(FixturePath("timeline.saml"));
    const DocumentLines before = Contents(*f.document);
    f.document->Animations.At(0)->SetMarker("type", "value", 3);  // written, though not read back
    f.document->Animations.At(0)->RemoveMarker(3);

    // No extension typed: ".saml" is added; the dialog starts at the document's file.
    f.prompts.files.push_back(dir.path + "/copy");
    w.ProjectFileSaveAs->trigger();
    EXPECT_TRUE(f.prompts.messages.empty());
    const std::string saved = dir.path + "/copy.saml";
    ASSERT_TRUE(std::filesystem::exists(saved));
    EXPECT_EQ(f.document->FileName, saved);
    EXPECT_EQ(edtest::ReadFile(saved).rfind("<?xml", 0), 0u);

    w.OpenProject(saved);
    EXPECT_TRUE(f.prompts.messages.empty());
    EXPECT_TRUE(SameDocument(before, Contents(*f.document)));
    EXPECT_EQ(f.document->FileName, saved);
}

TEST(DocumentActions, SaveDialogStartsAtTheDocumentFile) {
    ActionsFixture f;
    TFileDialogOptions options;
    f.w().ProjectFileSaveAsBeforeExecute(options);
    EXPECT_EQ(options.initial_dir, "");
    f.w().OpenProject(FixturePath("timeline.saml"));
    f.w().ProjectFileSaveAsBeforeExecute(options);
    EXPECT_EQ(options.initial_dir, FixturePath("timeline.saml"));
}

// Every failure of opening shows one "Error" box naming the problem and leaves a window
// refreshed for what the document then holds.
TEST(DocumentActions, OpenFailuresAreReportedAndLeaveARefreshedWindow) {
    struct Case {
        const char* name;
        const char* text;  // null: no file at all
        bool huge;
        std::string expect_in_message;
        std::vector<std::string> list;
        int textures;
    };
    const std::string good_animation =
        "<animations><animation name=\"Kept\" width=\"50\" height=\"60\"><sprites></sprites></animation>"
        "</animations>";
    const std::vector<Case> cases = {
        {"missing.saml", nullptr, false, "cannot be opened", {"0 - Animation0"}, 0},
        {"broken.saml", "<?xml version=\"1.0\"?><saml profile=\"1\" version=\"1.0\"><textures>", false,
         "not a well-formed", {"0 - Animation0"}, 0},
        {"profile.saml",
         "<?xml version=\"1.0\"?><saml profile=\"2\" version=\"1.0\"><textures></textures></saml>", false,
         "サポートされていないプロファイルです", {"0 - Animation0"}, 0},
        {"huge.saml", "", true, "larger than 100000000", {"0 - Animation0"}, 0},
        // The texture stays as a missing one, and the message says its layers were kept.
        {"texture.saml", nullptr, false, "nothere.png", {"0 - Kept"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActionsFixture f;
        TAnimationForm& w = f.w();
        TempDir dir;
        std::string path = dir.path + "/" + c.name;
        if (std::string(c.name) == "texture.saml")
            dir.Write(c.name, "<?xml version=\"1.0\"?><saml profile=\"1\" version=\"1.0\"><textures>"
                              "<texture src=\"nothere.png\" /></textures>" + good_animation + "</saml>");
        else if (c.huge) {
            dir.Write(c.name, "<?xml");
            std::filesystem::resize_file(path, 100000001);
        } else if (c.text)
            dir.Write(c.name, c.text);
        // Some state that the open must reset.
        ASSERT_TRUE(f.document->AddAnimation("Other"));
        w.PushCommand(std::make_unique<CAnimationOpenCommand>(false, 0u));
        w.SetFrame(3);
        // Whether to save first is asked and tested elsewhere.
        f.document->ClearModified();

        f.prompts.files.push_back(path);
        w.ProjectFileOpen->trigger();
        ASSERT_EQ(f.prompts.messages.size(), 1u);
        EXPECT_EQ(f.prompts.messages[0].caption, "Error");
        EXPECT_NE(f.prompts.messages[0].text.find(c.expect_in_message), std::string::npos)
            << f.prompts.messages[0].text;
        if (c.textures == 1) {
            EXPECT_NE(f.prompts.messages[0].text.find("レイヤーはそのまま残してあります"), std::string::npos)
                << f.prompts.messages[0].text;
        }
        EXPECT_EQ(f.ListTexts(), c.list);
        EXPECT_EQ(f.document->Textures.Count(), c.textures);
        EXPECT_EQ(f.document->FileName, path);
        EXPECT_TRUE(f.document->UndoList.empty());
        EXPECT_FALSE(w.UndoAction->isEnabled());
        EXPECT_EQ(w.TimeLine().CurrentFrame(), 0);
        EXPECT_EQ(Caption(w), "Quillet - " + f.CurrentName());
        EXPECT_EQ(w.ScreenWidth_NumberEdit->Value(), std::int32_t(f.document->Animations.Current()->rect.Width()));
    }
}

TEST(DocumentActions, SaveFailureIsReportedAndKeepsFileNameAndOldFile) {
    ActionsFixture f;
    TAnimationForm& w = f.w();
    TempDir dir;
    w.OpenProject(FixturePath("timeline.saml"));
    const std::string name = f.document->FileName;

    // A folder that does not exist.
    w.ProjectFileSaveAsAccept(dir.path + "/no/such/folder/x.saml");
    ASSERT_EQ(f.prompts.messages.size(), 1u);
    EXPECT_EQ(f.prompts.messages[0].caption, "Error");
    EXPECT_EQ(f.document->FileName, name);
    EXPECT_FALSE(std::filesystem::exists(dir.path + "/no"));

    // The target is a folder: nothing replaces it.
    std::filesystem::create_directory(dir.path + "/taken.saml");
    w.ProjectFileSaveAsAccept(dir.path + "/taken.saml");
    ASSERT_EQ(f.prompts.messages.size(), 2u);
    EXPECT_EQ(f.prompts.messages[1].caption, "Error");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path + "/taken.saml"));
    EXPECT_EQ(f.document->FileName, name);
    // Nothing left behind in the folder but the folder itself.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

// The dialog asks about the name it was given; a name the ".saml" rule changes into an
// existing file is asked about before it is replaced.
TEST(DocumentActions, SaveAsksBeforeReplacingAFileTheExtensionRuleNames) {
    ActionsFixture f;
    TAnimationForm& w = f.w();
    TempDir dir;
    const std::string existing = dir.Write("a.saml", "old");

    f.prompts.answers.push_back(TMessageResult::No);
    w.ProjectFileSaveAsAccept(dir.path + "/a.txt");
    ASSERT_EQ(f.prompts.messages.size(), 1u);
    EXPECT_EQ(f.prompts.messages[0].buttons, TMessageButtons::YesNo);
    EXPECT_NE(f.prompts.messages[0].text.find(existing), std::string::npos);
    EXPECT_EQ(edtest::ReadFile(existing), "old");
    EXPECT_EQ(f.document->FileName, "");

    f.prompts.answers.push_back(TMessageResult::Yes);
    w.ProjectFileSaveAsAccept(dir.path + "/a.SAML");
    EXPECT_EQ(f.prompts.messages.size(), 2u);
    EXPECT_NE(edtest::ReadFile(existing), "old");
    EXPECT_EQ(f.document->FileName, existing);

    // The exact name was asked about by the dialog: no second question.
    w.ProjectFileSaveAsAccept(existing);
    EXPECT_EQ(f.prompts.messages.size(), 2u);
}

TEST(DocumentActions, SavingLeavesTheHistoryAlone) {
    ActionsFixture f;
    TempDir dir;
    f.prompts.inputs.push_back("Second");
    f.w().AddAnimationActionExecute();
    ASSERT_EQ(f.document->UndoList.size(), 1u);
    f.w().ProjectFileSaveAsAccept(dir.path + "/h.saml");
    EXPECT_EQ(f.document->UndoList.size(), 1u);
    EXPECT_TRUE(f.w().UndoAction->isEnabled());
}

TEST(DocumentActions, PsdImportCancelAndRefusal) {
    ActionsFixture f;
    TAnimationForm& w = f.w();
    TempDir dir;
    w.OpenProject(FixturePath("timeline.saml"));
    const DocumentLines before = DescribeDocument(*f.document);
    const std::string notPsd = dir.Write("plain.psd", "this is not a PSD file");

    // Cancelling the folder dialog changes nothing; it started at the document's folder.
    f.prompts.files.push_back(notPsd);
    f.prompts.folders.push_back("");
    w.PSDImportFileOpen->trigger();
    EXPECT_TRUE(f.prompts.messages.empty());
    ASSERT_EQ(f.prompts.folder_starts.size(), 1u);
    EXPECT_EQ(f.prompts.folder_starts[0], f.document->DocumentDir());
    EXPECT_TRUE(SameDocument(before, DescribeDocument(*f.document)));

    // A file the decoder refuses (or no decoder at all): one "Error" box, nothing added,
    // the window refreshed all the same.
    w.SetFrame(4);
    f.prompts.files.push_back(notPsd);
    f.prompts.folders.push_back(dir.path);
    w.PSDImportFileOpen->trigger();
    ASSERT_EQ(f.prompts.messages.size(), 1u);
    EXPECT_EQ(f.prompts.messages[0].caption, "Error");
    EXPECT_FALSE(f.prompts.messages[0].text.empty());
    EXPECT_TRUE(SameDocument(before, DescribeDocument(*f.document)));
    EXPECT_EQ(w.TimeLine().CurrentFrame(), 0);
    EXPECT_EQ(f.ListTexts(), (std::vector<std::string>{"0 - Main", "1 - Second"}));
}

TEST(DocumentActions, PsdImportAddsACurrentAnimationAndRefreshes) {
    if (!std::filesystem::exists(std::string(QUILL_BIN_DIR) + "/libpsd.so"))
        GTEST_SKIP() << "the decoder module is not built beside the tests";
    ActionsFixture f;
    TAnimationForm& w = f.w();
    TempDir dir;
    w.SetFrame(6);
    f.prompts.files.push_back(std::string(QUILL_TEST_DATA) + "/psd/ag_rle.psd");
    f.prompts.folders.push_back(dir.path);
    w.PSDImportFileOpen->trigger();
    EXPECT_TRUE(f.prompts.messages.empty()) << f.prompts.messages[0].text;

    ASSERT_EQ(f.document->Animations.Count(), 2);
    CSpriteAnimation* imported = f.document->Animations.Current();
    EXPECT_EQ(imported, f.document->Animations.At(1));
    int pngs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path))
        pngs += entry.path().extension() == ".png";
    EXPECT_GT(pngs, 0);
    EXPECT_EQ(std::int32_t(imported->children.size()), pngs);
    EXPECT_EQ(f.document->Textures.Count(), pngs);
    EXPECT_EQ(f.ListTexts().size(), 2u);
    EXPECT_EQ(Caption(w), "Quillet - " + imported->GetAnimationName());
    EXPECT_EQ(w.ScreenWidth_NumberEdit->Value(), 9);
    EXPECT_EQ(w.ScreenHeight_NumberEdit->Value(), 7);
    EXPECT_EQ(w.TimeLine().CurrentFrame(), 0);
    EXPECT_FALSE(w.TimeListGrid->Cell(0, 1).isEmpty());
    EXPECT_TRUE(f.document->UndoList.empty());
}

// A folder the layer pictures cannot be written into: the box names the folder and why,
// as an error, and the document gains nothing.
TEST(DocumentActions, PsdImportIntoAnUnwritableFolderSaysWhereAndWhy) {
    if (!std::filesystem::exists(std::string(QUILL_BIN_DIR) + "/libpsd.so"))
        GTEST_SKIP() << "the decoder module is not built beside the tests";
    TempDir dir;
    const std::string file = dir.Write("plain-file", "x");
    struct Case {
        std::string folder;
        int reason;
    } cases[] = {{dir.path + "/missing", ENOENT}, {file, ENOTDIR}, {file + "/below", ENOTDIR}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        ActionsFixture f;
        f.prompts.files.push_back(std::string(QUILL_TEST_DATA) + "/psd/ag_rle.psd");
        f.prompts.folders.push_back(c.folder);
        f.w().PSDImportFileOpen->trigger();
        ASSERT_EQ(f.prompts.messages.size(), 1u);
        const auto& box = f.prompts.messages[0];
        EXPECT_EQ(box.caption, "Error");
        EXPECT_TRUE(box.error);
        EXPECT_NE(box.text.find(c.folder), std::string::npos) << box.text;
        EXPECT_NE(box.text.find(std::strerror(c.reason)), std::string::npos) << box.text;
        EXPECT_EQ(f.document->Animations.Count(), 1);
    }
}

// Failures come in error boxes; questions do not.
TEST(DocumentActions, ErrorsUseTheErrorBox) {
    ActionsFixture f;
    TAnimationForm& w = f.w();
    w.Guard([] { throw std::runtime_error("escaped"); });
    w.OpenProject(FixturePath("no-such-project.saml"));
    f.prompts.inputs.push_back(f.CurrentName());
    w.AddAnimationActionExecute();  // the name is taken
    f.prompts.inputs.push_back("Second");
    w.AddAnimationActionExecute();
    f.SelectItem(0);
    w.MI_DelAnimationClick();  // asks, and is answered No
    ASSERT_EQ(f.prompts.messages.size(), 4u);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(f.prompts.messages[std::size_t(i)].error) << f.prompts.messages[std::size_t(i)].text;
    EXPECT_EQ(f.prompts.messages[3].buttons, TMessageButtons::YesNo);
    EXPECT_FALSE(f.prompts.messages[3].error);
}

TEST(DocumentActions, PsdImportAsksOnceBeforeOverwritingFiles) {
    if (!std::filesystem::exists(std::string(QUILL_BIN_DIR) + "/libpsd.so"))
        GTEST_SKIP() << "the decoder module is not built beside the tests";
    const std::string psd = std::string(QUILL_TEST_DATA) + "/psd/im_rle.psd";
    TempDir dir;
    // Another document's import left its layer images in the folder.
    {
        TSpriteDataModule other(nullptr, nullptr);
        other.ImportPsd(psd, dir.path);
    }
    std::vector<std::string> pngs;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path))
        pngs.push_back(entry.path().string());
    ASSERT_FALSE(pngs.empty());
    std::sort(pngs.begin(), pngs.end());
    std::filesystem::resize_file(pngs[0], 3);  // so an overwrite would show

    ActionsFixture f;
    TAnimationForm& w = f.w();
    const DocumentLines before = DescribeDocument(*f.document);
    f.prompts.files.push_back(psd);
    f.prompts.folders.push_back(dir.path);
    f.prompts.answers.push_back(TMessageResult::No);
    w.PSDImportFileOpen->trigger();
    ASSERT_EQ(f.prompts.messages.size(), 1u);
    EXPECT_EQ(f.prompts.messages[0].caption, "上書き確認");
    EXPECT_EQ(f.prompts.messages[0].buttons, TMessageButtons::YesNo);
    for (const std::string& png : pngs)
        EXPECT_NE(f.prompts.messages[0].text.find(png), std::string::npos) << png;
    EXPECT_TRUE(SameDocument(before, DescribeDocument(*f.document)));
    EXPECT_EQ(std::filesystem::file_size(pngs[0]), 3u);

    f.prompts.files.push_back(psd);
    f.prompts.folders.push_back(dir.path);
    f.prompts.answers.push_back(TMessageResult::Yes);
    w.PSDImportFileOpen->trigger();
    EXPECT_EQ(f.prompts.messages.size(), 2u);
    ASSERT_EQ(f.document->Animations.Count(), 2);
    EXPECT_EQ(f.document->Animations.Current()->children.size(), pngs.size());
    EXPECT_GT(std::filesystem::file_size(pngs[0]), 3u);
}
