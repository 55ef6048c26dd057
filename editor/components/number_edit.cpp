/*
 * A QLineEdit that holds an int32 value beside its text. The value is written back as text on
 * every set and on focus-in, and read from the text on focus-out, where text that is not a number
 * becomes 0. Key presses are filtered before QLineEdit sees them, Enter is swallowed, and each key
 * release is reported through KeyUp. When a widest value is set, the box's fixed width is
 * recomputed from the font and style, and again whenever either changes.
 */
#include "editor/components/number_edit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionFrame>

#include "platform/ini_file.h"

// The text is parsed as UTF-8 bytes; any text ParseDecimalInt32 refuses, empty text included,
// gives def.
std::int32_t StrToIntDef(const QString& text, std::int32_t def) {
    const QByteArray utf8 = text.toUtf8();
    return ParseDecimalInt32(std::string_view(utf8.constData(), std::size_t(utf8.size())))
        .value_or(def);
}

TNumberEdit::TNumberEdit(QWidget* parent) : QLineEdit(parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Numbers only: an input method would only get in the way.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // The starting text matches FValue's starting value of 0.
    QLineEdit::setText(QStringLiteral("0"));
}

void TNumberEdit::SetValue(std::int32_t v) {
    FValue = v;
    QLineEdit::setText(QString::number(v));
}

void TNumberEdit::SetText(const QString& t) { SetValue(StrToIntDef(t, 0)); }

bool TNumberEdit::KeyPasses(char32_t ch) {
    // 13 is the carriage return, refused as Enter.
    if (ch == 13)
        return false;
    if (ch >= 33 && ch < 128)
        return ch >= '0' && ch <= '9';
    return true;
}

void TNumberEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Accepted and not passed to QLineEdit, so the press does not reach the dialog's default
        // button; owners see only the release, through KeyUp.
        event->accept();
        return;
    }
    const QString text = event->text();
    if (!text.isEmpty()) {
        for (char32_t ch : text.toUcs4()) {
            // One refused character drops the whole key press, even when the event carries
            // several.
            if (!KeyPasses(ch)) {
                event->accept();
                return;
            }
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TNumberEdit::keyReleaseEvent(QKeyEvent* event) {
    QLineEdit::keyReleaseEvent(event);
    emit KeyUp(event->key(), event->modifiers());
}

void TNumberEdit::focusInEvent(QFocusEvent* event) {
    // On entry the text is reset to the stored value, so the edit starts from the value last
    // committed.
    QLineEdit::setText(QString::number(FValue));
    QLineEdit::focusInEvent(event);
}

void TNumberEdit::focusOutEvent(QFocusEvent* event) {
    // Leaving the edit commits its text: "12a" or an empty box becomes 0, and the text is
    // rewritten to match.
    SetValue(StrToIntDef(text(), 0));
    QLineEdit::focusOutEvent(event);
}

void TNumberEdit::SetWidestValue(std::int32_t v) {
    has_widest_ = true;
    widest_ = v;
    FitWidth();
}

void TNumberEdit::FitWidth() {
    if (!has_widest_)
        return;
    // What the edit itself needs around its text: the text margins, its own inner margin of
    // two pixels a side, the cursor, and the frame the style draws.
    const QMargins margins = textMargins();
    const int cursor = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
    const int text = fontMetrics().horizontalAdvance(QString::number(widest_));
    QStyleOptionFrame option;
    initStyleOption(&option);
    // For a widest text 30 pixels wide, no text margins and a one-pixel cursor, the inner width is
    // 30 + 4 + 1 + 1 = 36; the style then adds its frame.
    const QSize inner(text + margins.left() + margins.right() + 2 * 2 + cursor + 1, fontMetrics().height());
    setFixedWidth(style()->sizeFromContents(QStyle::CT_LineEdit, &option, inner, this).width());
}

void TNumberEdit::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    // A new font or style changes the text metrics and the frame, so the width is fitted again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        FitWidth();
}
