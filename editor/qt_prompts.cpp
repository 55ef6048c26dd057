/*
 * Implements the prompt interface on Qt's modal dialogs, each parented to the widget last given to
 * SetParent. Strings are converted between UTF-8 std::string and QString at the boundary. The
 * caller's value is written back only when the dialog is accepted, and the returned bool or
 * TMessageResult tells whether it was. Bar-separated file filters are rewritten by QtFilter into
 * Qt's name filter syntax before any file dialog sees them.
 */
#include "editor/qt_prompts.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
std::string S(const QString& s) { return s.toUtf8().toStdString(); }

// A description that already ends in its pattern list, "samlファイル(*.saml)", loses it:
// the list is written once, after the description.
std::string WithoutPatternList(std::string description) {
    // Only a last bracket pair that closes the string is considered; an empty description has no
    // bracket and returns before back() is read.
    const std::size_t open = description.rfind('(');
    if (open == std::string::npos || description.back() != ')')
        return description;
    // The length size() - open - 2 drops both brackets: for "a(*.b)" open is 1 and the length is 6
    // - 1 - 2 = 3, giving "*.b".
    const std::string inside = description.substr(open + 1, description.size() - open - 2);
    if (inside.find('*') == std::string::npos)
        return description;  // words in brackets, "PSD (PhotoShop)"
    description.erase(open);
    // Spaces before the bracket go too, so the " (" appended later does not double the space; "PNG
    // (*.png)" becomes "PNG".
    while (!description.empty() && description.back() == ' ')
        description.pop_back();
    return description;
}
}  // namespace

std::string TQtPrompts::QtFilter(const std::string& filter) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        // Splits on every bar and keeps empty pieces, so "a|b|" gives three parts.
        const std::size_t bar = filter.find('|', start);
        parts.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    std::string out;
    // Parts are taken as description and pattern pairs; an odd last part, a description with no
    // patterns, is dropped.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string patterns = parts[i + 1];
        // Qt separates patterns with spaces where the input uses semicolons.
        for (char& c : patterns)
            if (c == ';')
                c = ' ';
        if (!out.empty())
            out += ";;";
        out += WithoutPatternList(parts[i]) + " (" + patterns + ")";
    }
    return out;
}

TMessageResult TQtPrompts::MessageBox(const std::string& text, const std::string& caption,
                                      TMessageButtons buttons) {
    if (buttons == TMessageButtons::YesNo) {
        const auto answer = QMessageBox::question(parent_, Q(caption), Q(text),
                                                  QMessageBox::Yes | QMessageBox::No);
        return answer == QMessageBox::Yes ? TMessageResult::Yes : TMessageResult::No;
    }
    if (buttons == TMessageButtons::YesNoCancel) {
        // Built by hand so that the three buttons carry Japanese captions with their own roles;
        // Escape maps to the cancel button, and any close that is neither yes nor no counts as
        // Cancel.
        QMessageBox box(QMessageBox::Question, Q(caption), Q(text), QMessageBox::NoButton, parent_);
        QPushButton* yes = box.addButton(QString::fromUtf8("はい(&Y)"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(QString::fromUtf8("いいえ(&N)"), QMessageBox::NoRole);
        QPushButton* cancel = box.addButton(QString::fromUtf8("キャンセル"), QMessageBox::RejectRole);
        box.setDefaultButton(yes);
        box.setEscapeButton(cancel);
        box.exec();
        if (box.clickedButton() == yes)
            return TMessageResult::Yes;
        if (box.clickedButton() == no)
            return TMessageResult::No;
        return TMessageResult::Cancel;
    }
    // Every other button set shows a plain information box and reports Ok.
    QMessageBox::information(parent_, Q(caption), Q(text));
    return TMessageResult::Ok;
}

void TQtPrompts::ErrorBox(const std::string& text, const std::string& caption) {
    QMessageBox::critical(parent_, Q(caption), Q(text));
}

bool TQtPrompts::InputQuery(const std::string& caption, const std::string& prompt,
                            std::string& value) {
    bool ok = false;
    const QString answer =
        QInputDialog::getText(parent_, Q(caption), Q(prompt), QLineEdit::Normal, Q(value), &ok);
    if (ok)
        value = S(answer);
    return ok;
}

bool TQtPrompts::ChooseColor(TColor& color) {
    // TColor is split into red, green and blue; any alpha in the chosen QColor is not carried
    // back.
    const QColor initial(GetRValue(color), GetGValue(color), GetBValue(color));
    const QColor chosen = QColorDialog::getColor(initial, parent_);
    // An invalid colour means the dialog was cancelled, and color is left as it was.
    if (!chosen.isValid())
        return false;
    color = RGBToColor(std::uint8_t(chosen.red()), std::uint8_t(chosen.green()),
                       std::uint8_t(chosen.blue()));
    return true;
}

bool TQtPrompts::OpenFile(const TFileDialogOptions& options, std::string& path) {
    const QString chosen = QFileDialog::getOpenFileName(parent_, Q(options.title), Q(options.initial_dir),
                                                        Q(QtFilter(options.filter)));
    // An empty name means the dialog was cancelled; path keeps its old value.
    if (chosen.isEmpty())
        return false;
    path = S(chosen);
    return true;
}

bool TQtPrompts::SaveFile(const TFileDialogOptions& options, std::string& path) {
    // A dialog object rather than the static helper, so that a default suffix can be set.
    QFileDialog dialog(parent_, Q(options.title), Q(options.initial_dir), Q(QtFilter(options.filter)));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    std::string ext = options.default_ext;
    // Leading asterisks and dots are stripped, so "*.saml" and ".saml" both give the suffix
    // "saml".
    while (!ext.empty() && (ext.front() == '*' || ext.front() == '.'))
        ext.erase(ext.begin());
    if (!ext.empty())
        dialog.setDefaultSuffix(Q(ext));
    // A rejected dialog, or one accepted with nothing selected, leaves path unchanged.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    path = S(dialog.selectedFiles().front());
    return true;
}

bool TQtPrompts::SelectFolder(const std::string& caption, std::string& folder) {
    // The folder passed in is the starting directory, and it is overwritten only when one is
    // chosen.
    const QString chosen = QFileDialog::getExistingDirectory(parent_, Q(caption), Q(folder));
    if (chosen.isEmpty())
        return false;
    folder = S(chosen);
    return true;
}
