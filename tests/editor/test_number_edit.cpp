// The whole-number edit: its key filter, Enter, and how text and value follow each other.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>

#include "editor/components/number_edit.h"

namespace {

// Both the press and the release go straight to the edit, so its key handlers run without focus or
// a shown window. The Enter test expects one KeyUp for each key typed this way.
void Type(TNumberEdit& edit, int key, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(&edit, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(&edit, &release);
}

// The focus event is delivered directly, so the edit's focus-in and focus-out handling runs even
// though it never really gains or loses focus.
void Focus(TNumberEdit& edit, QEvent::Type type) {
    QFocusEvent event(type, Qt::OtherFocusReason);
    QApplication::sendEvent(&edit, &event);
}

}  // namespace

// Digits pass, while letters, signs, the period and other ASCII punctuation are refused. Among
// control codes, 8, 9 and 27 pass but 13 and 0x7F do not. Space and every non-ASCII character in
// the table pass.
TEST(NumberEdit, KeyFilterTable) {
    struct Case {
        char32_t ch;
        bool passes;
    } cases[] = {
        {'0', true},  {'5', true},   {'9', true},   {'a', false}, {'Z', false}, {'-', false},
        {'.', false}, {'+', false},  {'/', false},  {':', false}, {'!', false}, {'~', false},
        {' ', true},  {8, true},     {9, true},     {13, false},  {27, true},   {0x7F, false},
        {0xE9, true}, {0x3042, true}, {0xFF10, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TNumberEdit::KeyPasses(c.ch), c.passes) << "U+" << std::hex << std::uint32_t(c.ch);
}

// Position 2 is the end of "12", so accepted keys append there. Refused keys leave the text
// unchanged, Backspace removes the last digit, and space is appended like any other passing
// character.
TEST(NumberEdit, TypingLettersSignsAndStopsDoesNothingDigitsAppend) {
    TNumberEdit edit;
    edit.SetValue(12);
    edit.setCursorPosition(2);
    struct Step {
        int key;
        const char* text;
        const char* after;
    } steps[] = {
        {Qt::Key_A, "a", "12"},     {Qt::Key_Minus, "-", "12"}, {Qt::Key_Period, ".", "12"},
        {Qt::Key_5, "5", "125"},    {Qt::Key_0, "0", "1250"},   {Qt::Key_Backspace, "\b", "125"},
        {Qt::Key_Space, " ", "125 "},
    };
    for (const Step& s : steps) {
        Type(edit, s.key, QString::fromUtf8(s.text));
        EXPECT_EQ(edit.GetText().toStdString(), s.after) << "after " << s.text;
    }
    // Typing never touches the value itself.
    EXPECT_EQ(edit.Value(), 12);
}

// Return and Enter both leave the text as it was and never emit returnPressed. KeyUp still reports
// each of them, in the order they were typed.
TEST(NumberEdit, EnterIsSwallowedButReachesTheOwnersKeyUp) {
    TNumberEdit edit;
    edit.SetValue(7);
    bool returnPressed = false;
    QObject::connect(&edit, &QLineEdit::returnPressed, [&] { returnPressed = true; });
    std::vector<int> keysUp;
    QObject::connect(&edit, &TNumberEdit::KeyUp, [&](int key, Qt::KeyboardModifiers) { keysUp.push_back(key); });
    Type(edit, Qt::Key_Return, QStringLiteral("\r"));
    Type(edit, Qt::Key_Enter, QStringLiteral("\r"));
    EXPECT_EQ(edit.GetText(), QStringLiteral("7"));
    EXPECT_FALSE(returnPressed);
    EXPECT_EQ(keysUp, (std::vector<int>{Qt::Key_Return, Qt::Key_Enter}));
}

// Text that is not a whole number within the 32-bit range becomes 0, and the text is rewritten
// from the value. For example, "007" is shown as "7" and "2147483648" overflows to 0. The lowest
// int, "-2147483648", is still accepted.
TEST(NumberEdit, ValueAndTextTable) {
    struct Case {
        const char* text;
        int value;
        const char* shown;
    } cases[] = {
        {"12", 12, "12"},     {"abc", 0, "0"},         {"-5", -5, "-5"},
        {"007", 7, "7"},      {"", 0, "0"},            {"2147483647", 2147483647, "2147483647"},
        {"2147483648", 0, "0"}, {"-2147483648", -2147483648, "-2147483648"}, {"1.5", 0, "0"},
    };
    for (const Case& c : cases) {
        TNumberEdit edit;
        edit.SetText(QString::fromUtf8(c.text));
        EXPECT_EQ(edit.Value(), c.value) << c.text;
        EXPECT_EQ(edit.GetText().toStdString(), c.shown) << c.text;
    }
}

// Setting the same value again still replaces whatever text is in the box.
TEST(NumberEdit, SetValueReplacesTheTextBeingTyped) {
    TNumberEdit edit;
    edit.SetValue(42);
    edit.setText(QStringLiteral("7"));  // what the user typed
    edit.SetValue(42);
    EXPECT_EQ(edit.GetText(), QStringLiteral("42"));
}

// insert skips the key filter, so a sign can reach the text this way. StrToIntDef returns the
// parsed number, or the given default when the text does not parse.
TEST(NumberEdit, PastedTextIsUnfilteredAndLeavingNormalises) {
    TNumberEdit edit;
    edit.SetValue(3);
    edit.selectAll();
    edit.insert(QStringLiteral("-5"));  // as a paste inserts it
    EXPECT_EQ(edit.GetText(), QStringLiteral("-5"));
    EXPECT_EQ(StrToIntDef(edit.GetText(), 99), -5);
    // Leaving the edit commits the text to the value.
    Focus(edit, QEvent::FocusOut);
    EXPECT_EQ(edit.Value(), -5);

    edit.selectAll();
    edit.insert(QStringLiteral("x"));
    EXPECT_EQ(StrToIntDef(edit.GetText(), 99), 99);
    // Unparsable text commits as 0, and the text is rewritten to "0".
    Focus(edit, QEvent::FocusOut);
    EXPECT_EQ(edit.Value(), 0);
    EXPECT_EQ(edit.GetText(), QStringLiteral("0"));
}

TEST(NumberEdit, EnteringShowsTheValueAgain) {
    TNumberEdit edit;
    edit.SetValue(10);
    edit.setText(QStringLiteral("99"));
    // Entering the edit discards the typed "99" and shows the stored value again.
    Focus(edit, QEvent::FocusIn);
    EXPECT_EQ(edit.GetText(), QStringLiteral("10"));
    EXPECT_EQ(edit.Value(), 10);
}

TEST(NumberEdit, RightAlignedWithoutInputMethod) {
    TNumberEdit edit;
    EXPECT_TRUE(edit.alignment() & Qt::AlignRight);
    EXPECT_FALSE(edit.testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_EQ(edit.Value(), 0);
}
