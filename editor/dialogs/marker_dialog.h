// The modal dialog in which the user types a frame marker's type and value. It knows
// nothing of markers or frames: the caller sets both texts, shows it and reads them back.
#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

class TMarkerSet_Form : public QDialog {
    Q_OBJECT
public:
    explicit TMarkerSet_Form(QWidget* parent = nullptr);

    // Texts are UTF-8. A setter leaves the edit untouched when the text is already there.
    std::string GetType() const;
    void SetType(const std::string& text);
    std::string GetValue() const;
    void SetValue(const std::string& text);

    // True for OK; Cancel, Escape and closing the window answer false.
    bool ShowModal();
    void FormShow();

    QLabel* Type_Label = nullptr;
    QLineEdit* Type_Edit = nullptr;
    QLabel* Value_Label = nullptr;
    QLineEdit* Value_Edit = nullptr;
    QPushButton* OK_Button = nullptr;
    QPushButton* Cancel_Button = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};
