// Qt's own dialogs as the program opens them: Japanese buttons and texts from Qt's
// translations, the error icon on error boxes, and file filters written once.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>

#include "editor/qt_prompts.h"

namespace {

// Runs a check on the next modal dialog of the given kind once it is open, then closes it
// with the given ending.
template <class D>
void OnNextDialog(std::function<void(D*)> check, std::function<void(D*)> close) {
    // exec blocks the caller, so the timer polls from inside the dialog's own event loop. It has
    // no parent and frees itself with deleteLater once it finds the dialog.
    auto* timer = new QTimer();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, check, close] {
        // qobject_cast gives null both when no modal widget is open and when the open one is of
        // another kind, so polling continues in either case.
        auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopping the timer before check and close stops the timer from firing again for the same
        // dialog.
        timer->stop();
        timer->deleteLater();
        check(dialog);
        close(dialog);
    });
    timer->start();
}

QStringList ButtonTexts(QMessageBox* box) {
    QStringList texts;
    for (QAbstractButton* b : box->buttons())
        texts << b->text();
    return texts;
}

}  // namespace

TEST(QtDialogs, ErrorBoxesShowTheErrorIconAndAJapaneseButton) {
    TQtPrompts prompts;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title, text;
    QStringList buttons;
    // The hook has to be armed before the call, because ErrorBox returns only after the dialog is
    // closed.
    OnNextDialog<QMessageBox>(
        [&](QMessageBox* box) {
            icon = box->icon();
            title = box->windowTitle();
            text = box->text();
            buttons = ButtonTexts(box);
        },
        [](QMessageBox* box) { box->buttons().front()->click(); });
    prompts.ErrorBox("書き出せませんでした。", "Error");
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(title, QStringLiteral("Error"));
    EXPECT_EQ(text, QString::fromUtf8("書き出せませんでした。"));
    // Qt's "OK" stays "OK" in Japanese.
    EXPECT_EQ(buttons, QStringList{QStringLiteral("OK")});
}

TEST(QtDialogs, QuestionsHaveJapaneseButtons) {
    TQtPrompts prompts;
    QStringList buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    OnNextDialog<QMessageBox>(
        [&](QMessageBox* box) {
            buttons = ButtonTexts(box);
            icon = box->icon();
        },
        [](QMessageBox* box) { box->button(QMessageBox::No)->click(); });
    // Closing the dialog with its No button must make MessageBox return No.
    EXPECT_EQ(prompts.MessageBox("削除しますか？", "削除確認", TMessageButtons::YesNo), TMessageResult::No);
    EXPECT_EQ(icon, QMessageBox::Question);
    ASSERT_EQ(buttons.size(), 2);
    for (const QString& b : buttons) {
        // contains is used instead of equality, so extra characters around the translated word are
        // allowed.
        EXPECT_TRUE(b.contains(QString::fromUtf8("はい")) || b.contains(QString::fromUtf8("いいえ")))
            << b.toStdString();
    }
}

TEST(QtDialogs, FileDialogsAreJapaneseAndListEachPatternOnce) {
    TQtPrompts prompts;
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "save" : "open");
        QStringList filters, buttons, labels;
        OnNextDialog<QFileDialog>(
            [&](QFileDialog* dialog) {
                filters = dialog->nameFilters();
                // Only visible buttons are counted, because the dialog also holds hidden button
                // children.
                for (QPushButton* b : dialog->findChildren<QPushButton*>())
                    if (b->isVisible())
                        buttons << b->text();
                for (QLabel* l : dialog->findChildren<QLabel*>())
                    if (l->isVisible() && !l->text().isEmpty())
                        labels << l->text();
            },
            [](QFileDialog* dialog) { dialog->reject(); });
        // The filter is given as "description|pattern". Qt must list it once in its own
        // "description (pattern)" form, even though the pattern text appears on both sides of the
        // bar.
        TFileDialogOptions options;
        options.filter = "samlファイル(*.saml)|*.saml";
        options.default_ext = "saml";
        std::string path;
        // Rejecting the dialog makes both OpenFile and SaveFile return false.
        EXPECT_FALSE(save ? prompts.SaveFile(options, path) : prompts.OpenFile(options, path));
        EXPECT_EQ(filters, QStringList{QString::fromUtf8("samlファイル (*.saml)")});
        EXPECT_TRUE(buttons.contains(QString::fromUtf8("キャンセル"))) << buttons.join('|').toStdString();
        // The label is accepted with or without its shortcut marker.
        EXPECT_TRUE(labels.contains(QString::fromUtf8("ファイルの種類:")) ||
                    labels.contains(QString::fromUtf8("ファイルの種類(&T):")))
            << labels.join('|').toStdString();
    }
}
