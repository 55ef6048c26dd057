// The main window on small screens: every panel fits 1024 x 768 and 1280 x 720, the number
// boxes show their largest values whole, and the status text outlives the menus.
#include "editor_test_support.h"

#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabWidget>

#include "editor/canvas_viewer.h"
#include "editor/components/number_edit.h"
#include "editor/draw_grid.h"
#include "editor/status_bar.h"

namespace {

// The window and the document as the program makes them, the canvas free to take any size.
struct FreeWindow {
    edtest::TempConfigHome config;
    edtest::ScriptedPrompts prompts;
    edtest::ScriptedClock clock;
    std::unique_ptr<TAnimationForm> form;
    std::unique_ptr<TSpriteDataModule> document;

    FreeWindow() {
        form = std::make_unique<TAnimationForm>(&prompts, &clock);
        document = std::make_unique<TSpriteDataModule>(form.get(), &form->SpriteDataObserver);
        form->show();
        QApplication::processEvents();
    }
    ~FreeWindow() {
        document.reset();
        form.reset();
    }
};

QRect InWindow(QWidget* window, QWidget* widget) {
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// A widget is not squeezed below the size it asks for at least.
int LeastWidth(QWidget* widget) {
    return widget->minimumWidth() > 0 ? widget->minimumWidth() : widget->minimumSizeHint().width();
}

}  // namespace

TEST(WindowLayout, FitsSmallScreens) {
    FreeWindow f;
    TAnimationForm& w = *f.form;
    // The client area of a window on such a screen, less a title bar and a desktop panel.
    for (const QSize size : {QSize(1024, 768 - 48), QSize(1280, 720 - 48)}) {
        SCOPED_TRACE(size.width());
        w.resize(size);
        QApplication::processEvents();
        EXPECT_EQ(w.size(), size);
        EXPECT_LE(w.minimumSizeHint().width(), size.width());
        EXPECT_LE(w.minimumSizeHint().height(), size.height());
        struct Panel {
            QWidget* widget;
            QSize least;
        } panels[] = {
            {w.ToolPanel, QSize(100, 300)},        {w.ScreenScrollBox, QSize(300, 200)},
            {w.TimeListGrid, QSize(300, 16 * 5)},  {w.MediaPanel, QSize(100, 150)},
            {w.AnimationListBox, QSize(100, 40)},
        };
        for (const Panel& p : panels) {
            const QRect r = InWindow(&w, p.widget);
            EXPECT_TRUE(p.widget->isVisible()) << p.widget->objectName().toStdString();
            EXPECT_TRUE(w.rect().contains(r)) << p.widget->objectName().toStdString();
            EXPECT_GE(r.width(), p.least.width()) << p.widget->objectName().toStdString();
            EXPECT_GE(r.height(), p.least.height()) << p.widget->objectName().toStdString();
        }
        // Every control of the time line is whole and at least as wide as it asks.
        for (QWidget* c : w.TimeLine_TabSheet->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!c->isVisible())
                continue;
            const std::string name = c->objectName().toStdString();
            EXPECT_TRUE(w.rect().contains(InWindow(&w, c))) << name;
            EXPECT_GE(c->width(), LeastWidth(c)) << name;
        }
    }
}

TEST(WindowLayout, NumberBoxesShowTheirLargestValues) {
    FreeWindow f;
    TAnimationForm& w = *f.form;
    w.resize(1024, 768 - 48);
    QApplication::processEvents();
    struct Case {
        TNumberEdit* box;
        std::int32_t value;
    } cases[] = {
        {w.CurrentFrame_NumberEdit, 3599}, {w.CurrentFrame_NumberEdit, 3600},
        {w.AlphaBlendRatioNumberEdit, 255}, {w.RotAngle_NumberEdit, -3599},
        {w.SpriteUserData_NumberEdit, INT32_MIN}, {w.SpriteUserData_NumberEdit, INT32_MAX},
        {w.ScreenWidth_NumberEdit, 99999}, {w.ScreenHeight_NumberEdit, 99999},
    };
    for (const Case& c : cases) {
        c.box->SetValue(c.value);
        // The room QLineEdit gives its text: the style's contents rectangle less the text
        // margins and its own two pixels a side; the text and the cursor must fit in it.
        QStyleOptionFrame option;
        option.initFrom(c.box);
        option.rect = c.box->rect();
        option.lineWidth = c.box->hasFrame() ? c.box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, c.box) : 0;
        option.midLineWidth = 0;
        option.state |= QStyle::State_Sunken;
        const QRect contents = c.box->style()->subElementRect(QStyle::SE_LineEditContents, &option, c.box);
        const QMargins margins = c.box->textMargins();
        const int room = contents.width() - margins.left() - margins.right() - 2 * 2;
        const int needed = c.box->fontMetrics().horizontalAdvance(c.box->text()) +
                           c.box->style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, c.box);
        EXPECT_GE(room, needed) << c.box->objectName().toStdString() << " " << c.value;
    }
}

// Opening a menu and pointing at its items (which shows their status tips) leaves the
// render time and the sprite information on the status bar.
TEST(WindowLayout, StatusTextOutlivesMenus) {
    FreeWindow f;
    TAnimationForm& w = *f.form;
    f.clock.times = {100, 103};
    w.CanvasViewer().ShowSpriteStatus(" X : 1, Y : 2, W : 3, H : 4");
    w.RedrawScreen();
    const QString text = QStringLiteral(" Rendered : 3 msec ( 333 FPS ) X : 1, Y : 2, W : 3, H : 4");
    ASSERT_EQ(w.StatusBar->SimpleText(), text);

    auto* file = w.findChild<QMenu*>(QStringLiteral("FileMenu"));
    ASSERT_NE(file, nullptr);
    w.ActionMainMenuBar->setActiveAction(file->menuAction());
    QApplication::processEvents();
    file->setActiveAction(w.ProjectFileOpen);
    file->setActiveAction(w.BGImageFileOpen);
    QApplication::processEvents();
    file->hide();
    // What pointing at a menu item sends on its way to the window.
    QStatusTipEvent tip{QString()};
    QApplication::sendEvent(w.ActionMainMenuBar, &tip);
    QApplication::processEvents();

    EXPECT_EQ(w.StatusBar->SimpleText(), text);
    auto* label = w.StatusBar->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->text(), text);
}
