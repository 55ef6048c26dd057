// The view settings: read while the window is built, written in full after each change.
#include "editor_test_support.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "editor/canvas_viewer.h"
#include "editor/editor_settings.h"

using edtest::EditorFixture;

namespace {

// Builds the whole file expected after a write: the section, then all seven keys in a fixed order.
// ReadIni is compared as one string, so both order and newlines matter.
std::string Ini(int grid, int gridSize, int scale, int ox, int oy, int rot, int guide) {
    return "[AnimationWindow]\nGridVisibility=" + std::to_string(grid) + "\nGridSize=" + std::to_string(gridSize) +
           "\nScreenScale=" + std::to_string(scale) + "\nBGImageOffsetX=" + std::to_string(ox) +
           "\nBGImageOffsetY=" + std::to_string(oy) + "\nRotateThreshold=" + std::to_string(rot) +
           "\nGuideFrameVisibility=" + std::to_string(guide) + "\n";
}

}  // namespace

// Only reading happens here, so the file must not exist afterwards.
TEST(Settings, FirstRunUsesTheDefaultsAndWritesNothing) {
    EditorFixture f;
    TAnimationForm& w = *f.form;
    EXPECT_FALSE(w.IsGridVisible());
    EXPECT_EQ(w.EditorSettings().GridSize(), 1);
    EXPECT_EQ(w.ScaleFactor(), 2);
    EXPECT_EQ(w.ScaleComboBox->currentText(), QStringLiteral("200%"));
    EXPECT_EQ(w.CanvasViewer().BackgroundOffset(), TPoint(0, 0));
    EXPECT_EQ(w.RotateThresholdComboBox->currentIndex(), 0);
    EXPECT_TRUE(w.IsGuideVisible());
    EXPECT_EQ(w.CanvasViewer().PreviousScale(), 2);
    EXPECT_FALSE(f.config.IniExists());
}

TEST(Settings, ChangingOneSettingWritesAllSevenKeysInOrder) {
    EditorFixture f;
    // The right button moves the background offset x by one, which shows up as BGImageOffsetX=1.
    f.form->BG_RightButtonClick();
    EXPECT_EQ(f.config.ReadIni(), Ini(0, 1, 2, 1, 0, 0, 1));
    f.form->SetGridSize(16);
    f.form->ToggleShowGridActionExecute();
    EXPECT_EQ(f.config.ReadIni(), Ini(1, 16, 2, 1, 0, 0, 1));
    // setChecked fires the box's click handler, and that handler saves.
    f.form->FrameGuide_CheckBox->setChecked(false);  // its click handler writes
    EXPECT_EQ(f.config.ReadIni(), Ini(1, 16, 2, 1, 0, 0, 0));
}

// The table shows what reading does with each value. Nonzero flags count as on and are written
// back as 1. Grid sizes outside 1..1024 fall back to 1. Scale 3, 6 and 9 give 1, 2 and 2, while 4
// and 8 are kept. Rotate values 0, 4 and 8 select that index, and 12 or -1 select none (-1). Text
// that does not parse falls back to the default.
TEST(Settings, ReadingAcceptanceTable) {
    struct Case {
        std::string ini;
        bool grid;
        int gridSize;
        int scale;
        TPoint offset;
        int rotIndex;
        bool guide;
        std::string afterWrite;  // the file after one more change (offset x + 1)
    } cases[] = {
        {Ini(1, 8, 4, -3, 5, 4, 0), true, 8, 4, TPoint(-3, 5), 4, false, Ini(1, 8, 4, -2, 5, 4, 0)},
        {Ini(7, 1024, 8, 0, 0, 8, 5), true, 1024, 8, TPoint(0, 0), 8, true, Ini(1, 1024, 8, 1, 0, 8, 1)},
        {Ini(0, 0, 6, 0, 0, 12, 1), false, 1, 2, TPoint(0, 0), -1, true, Ini(0, 1, 2, 1, 0, -1, 1)},
        {Ini(0, 1025, 9, 0, 0, -1, 1), false, 1, 2, TPoint(0, 0), -1, true, Ini(0, 1, 2, 1, 0, -1, 1)},
        {Ini(0, -4, 0, 0, 0, 0, 1), false, 1, 2, TPoint(0, 0), 0, true, Ini(0, 1, 2, 1, 0, 0, 1)},
        {Ini(0, 2, 3, 0, 0, 0, 1), false, 2, 1, TPoint(0, 0), 0, true, Ini(0, 2, 1, 1, 0, 0, 1)},
        {"[AnimationWindow]\nGridVisibility=yes\nGridSize=four\nScreenScale=\nBGImageOffsetX=1.5\n"
         "RotateThreshold=x\nGuideFrameVisibility=no\n",
         false, 1, 2, TPoint(0, 0), 0, true,
         // Keys already in the file keep their places; a missing one is added at the end.
         "[AnimationWindow]\nGridVisibility=0\nGridSize=1\nScreenScale=2\nBGImageOffsetX=1\n"
         "RotateThreshold=0\nGuideFrameVisibility=1\nBGImageOffsetY=0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        EditorFixture f(467, 410, c.ini, false);
        TAnimationForm& w = *f.form;
        EXPECT_EQ(w.IsGridVisible(), c.grid);
        EXPECT_EQ(w.EditorSettings().GridSize(), c.gridSize);
        EXPECT_EQ(w.GridSize_ComboBox->currentText(), QString::number(c.gridSize));
        EXPECT_EQ(w.ScaleFactor(), c.scale);
        EXPECT_EQ(w.CanvasViewer().PreviousScale(), c.scale);
        EXPECT_EQ(w.CanvasViewer().BackgroundOffset(), c.offset);
        EXPECT_EQ(w.RotateThresholdComboBox->currentIndex(), c.rotIndex);
        EXPECT_EQ(w.IsGuideVisible(), c.guide);
        // A single change rewrites every key, which shows the form in which each read value is
        // stored.
        w.BG_RightButtonClick();
        EXPECT_EQ(f.config.ReadIni(), c.afterWrite);
    }
}

// The guide box ticked off while the file is read fires its click, which must not write:
// a write then would already replace the refused grid size in the file.
TEST(Settings, ReadingWritesNothingThoughTheGuideBoxChanges) {
    // Guide 0 unticks the box while the file is being read. Grid size 0 is refused.
    const std::string ini = Ini(0, 0, 2, 0, 0, 0, 0);
    EditorFixture f(467, 410, ini, false);
    EXPECT_FALSE(f.form->IsGuideVisible());
    // Loading is finished once the form is built.
    EXPECT_FALSE(f.form->EditorSettings().IsLoading());
    EXPECT_EQ(f.config.ReadIni(), ini);
    f.form->FrameGuide_CheckBox->setChecked(true);
    // The first real change writes the refused grid size out as 1.
    EXPECT_EQ(f.config.ReadIni(), Ini(0, 1, 2, 0, 0, 0, 1));
}

// Each factor is mapped to the index it should select. The -1 entries mark factors that leave the
// box on index 1, which is set again before each call. Factors 1, 2, 4 and 8 select 0 to 3.
TEST(Settings, ScaleFactorSelectionTable) {
    EditorFixture f(200, 200, "", false);
    const int expected[] = {-1, 0, 1, 0, 2, 0, 1, 0, 3, -1};
    for (int factor = 0; factor <= 9; ++factor) {
        f.form->ScaleComboBox->setCurrentIndex(1);
        f.form->SetScaleFactor(factor);
        const int want = expected[factor] < 0 ? 1 : expected[factor];
        EXPECT_EQ(f.form->ScaleComboBox->currentIndex(), want) << factor;
    }
    f.form->SetScaleFactor(-8);
    EXPECT_EQ(f.form->ScaleComboBox->currentIndex(), 1);
}

TEST(Settings, TypedGridSizeTable) {
    EditorFixture f;
    TAnimationForm& w = *f.form;
    struct Case {
        const char* typed;
        int gridSize;
        const char* shown;
    } cases[] = {
        {"16", 16, "16"}, {"1024", 1024, "1024"}, {"abc", 1024, "1024"}, {"0", 1024, "1024"},
        {"1025", 1024, "1024"}, {"-2", 1024, "1024"}, {"3", 3, "3"},
    };
    for (const Case& c : cases) {
        // The file is removed before each row, so every row checks a fresh write.
        std::filesystem::remove(f.config.IniPath());
        w.GridSize_ComboBox->lineEdit()->setText(QString::fromUtf8(c.typed));
        // Refused text (not a number, 0, over 1024, negative) keeps the previous size. In these
        // rows that is 1024 from the row before, and the box shows it again.
        w.GridSize_ComboBoxChange();
        EXPECT_EQ(w.EditorSettings().GridSize(), c.gridSize) << c.typed;
        EXPECT_EQ(w.GridSize_ComboBox->currentText().toStdString(), c.shown) << c.typed;
        // Written also after a refused value.
        EXPECT_EQ(f.config.ReadIni(), Ini(0, c.gridSize, 2, 0, 0, 0, 1)) << c.typed;
    }
    // SetGridSize refuses the same values and leaves the box alone then.
    w.SetGridSize(0);
    // SetGridSize(0) is refused, so the size stays at 3 from the last row.
    EXPECT_EQ(w.EditorSettings().GridSize(), 3);
    EXPECT_EQ(w.GridSize_ComboBox->currentText(), QStringLiteral("3"));
}

TEST(Settings, RotateThresholdAndZoomChangesAreWritten) {
    EditorFixture f;
    f.form->RotateThresholdComboBox->setCurrentIndex(4);
    f.form->RotateThresholdComboBoxChange();
    EXPECT_EQ(f.config.ReadIni(), Ini(0, 1, 2, 0, 0, 4, 1));
    f.form->ScaleComboBox->setCurrentIndex(3);
    // Index 3 of the scale box is stored as ScreenScale=8.
    f.form->ScaleComboBoxSelect();
    EXPECT_EQ(f.config.ReadIni(), Ini(0, 1, 8, 0, 0, 4, 1));
}

TEST(Settings, OtherSectionsOfTheFileSurvive) {
    EditorFixture f(467, 410, "[Elsewhere]\nKeep=me\n" + Ini(0, 2, 2, 0, 0, 0, 1));
    f.form->BG_DownButtonClick();
    // The other section stays as it was, and the rewritten section follows it after one blank
    // line.
    EXPECT_EQ(f.config.ReadIni(), "[Elsewhere]\nKeep=me\n\n" + Ini(0, 2, 2, 0, 1, 0, 1));
}

TEST(Settings, AFolderThatCannotBeMadeIsReportedAndTheChangeStays) {
    EditorFixture f;
    // A file where the program's folder should be.
    std::filesystem::create_directories(f.config.Dir());
    const std::string folder = std::filesystem::path(f.config.IniPath()).parent_path();
    // A regular file now sits where the folder holding the settings file has to be created.
    std::ofstream(folder) << "not a folder";
    f.form->Guard([&] { f.form->BG_LeftButtonClick(); });
    // The new offset stays in memory even though the save failed.
    EXPECT_EQ(f.form->CanvasViewer().BackgroundOffset(), TPoint(-1, 0));
    // Guard lets the failure reach the prompts as exactly one message.
    ASSERT_EQ(f.prompts.messages.size(), 1u);
    EXPECT_EQ(f.prompts.messages[0].text, "Cannot create directory.");
    EXPECT_EQ(f.prompts.messages[0].caption, "Quillet");
}

// A named pipe at the settings path neither hangs start-up nor is replaced by a save; the
// failed save names the file and the reason.
TEST(Settings, ANamedPipeAtTheSettingsPathDoesNotHangStartUp) {
    edtest::TempConfigHome config;
    std::filesystem::create_directories(std::filesystem::path(config.IniPath()).parent_path());
    // A named pipe stands in place of the settings file.
    ASSERT_EQ(::mkfifo(config.IniPath().c_str(), 0644), 0);
    ::alarm(20);  // a start-up that blocks ends the test here
    edtest::ScriptedPrompts prompts;
    edtest::ScriptedClock clock;
    TAnimationForm form(&prompts, &clock);
    // The pipe's contents are never taken as settings, so the default grid size holds.
    EXPECT_EQ(form.EditorSettings().GridSize(), 1);
    form.Guard([&] { form.BG_LeftButtonClick(); });
    ::alarm(0);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "Cannot save \"" + config.IniPath() + "\": it is not a regular file.");
    // The failed save left the pipe in place.
    EXPECT_EQ(std::filesystem::status(config.IniPath()).type(), std::filesystem::file_type::fifo);
}
