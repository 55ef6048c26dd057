// A one-line edit for whole numbers: keeps an integer beside its text, shows it right-
// aligned, lets only digits and control keys through from the keyboard and swallows Enter,
// so that owners act on the release of Enter (the KeyUp signal).
#pragma once

#include <QLineEdit>

#include <cstdint>

class TNumberEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TNumberEdit(QWidget* parent = nullptr);

    std::int32_t Value() const { return FValue; }
    // The text becomes the value in decimal, also when the value does not change, so that a
    // text the user was typing is replaced.
    void SetValue(std::int32_t v);
    QString GetText() const { return text(); }
    // The value read from the text (0 when it is not a number); the shown text is the
    // normalised number.
    void SetText(const QString& t);

    // Whether a typed character reaches the edit: Enter never does; printable ASCII only
    // when it is a digit; control characters, the space and anything beyond ASCII pass.
    static bool KeyPasses(char32_t ch);

    // The box keeps the width that shows this value whole, beside the cursor.
    void SetWidestValue(std::int32_t v);

signals:
    void KeyUp(int key, Qt::KeyboardModifiers modifiers);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FitWidth();

    std::int32_t FValue = 0;
    bool has_widest_ = false;
    std::int32_t widest_ = 0;
};

// A signed decimal integer in 32 bits, or the caller's default.
std::int32_t StrToIntDef(const QString& text, std::int32_t def);
