/*
 * A small modal dialog with two text edits, Type and Value, and OK and Cancel buttons laid out in
 * a grid and a row under it. The caller fills the edits with the setters, runs ShowModal and reads
 * the edits back with the getters; texts cross the boundary as UTF-8 std::string. Each time the
 * dialog is shown, the focus goes to the Type edit.
 */
#include "editor/dialogs/marker_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// Conversions between UTF-8 std::string and QString, used for every text the dialog takes or
// gives.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
std::string S(const QString& s) { return s.toUtf8().toStdString(); }

// The converted text is compared first, so an edit already holding it is not set again.
void SetIfDifferent(QLineEdit* edit, const std::string& text) {
    const QString q = Q(text);
    if (edit->text() != q)
        edit->setText(q);
}

}  // namespace

TMarkerSet_Form::TMarkerSet_Form(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("MarkerSet_Form"));
    setWindowTitle(QString::fromUtf8("マーカー設定"));
    setModal(true);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);

    Type_Label = new QLabel(QString::fromUtf8("種別"), this);
    Type_Label->setObjectName(QStringLiteral("Type_Label"));
    Type_Edit = new QLineEdit(this);
    Type_Edit->setObjectName(QStringLiteral("Type_Edit"));
    Value_Label = new QLabel(QString::fromUtf8("値"), this);
    Value_Label->setObjectName(QStringLiteral("Value_Label"));
    Value_Edit = new QLineEdit(this);
    Value_Edit->setObjectName(QStringLiteral("Value_Edit"));
    OK_Button = new QPushButton(QStringLiteral("OK"), this);
    OK_Button->setObjectName(QStringLiteral("OK_Button"));
    // As the default button, OK is pressed by Enter in either edit.
    OK_Button->setDefault(true);
    Cancel_Button = new QPushButton(QString::fromUtf8("キャンセル"), this);
    Cancel_Button->setObjectName(QStringLiteral("Cancel_Button"));

    auto* fields = new QGridLayout();
    fields->addWidget(Type_Label, 0, 0);
    fields->addWidget(Type_Edit, 0, 1);
    fields->addWidget(Value_Label, 1, 0);
    fields->addWidget(Value_Edit, 1, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(OK_Button);
    buttons->addWidget(Cancel_Button);
    auto* column = new QVBoxLayout(this);
    column->addLayout(fields);
    column->addLayout(buttons);
    // The starting size; the layouts place the widgets inside it.
    resize(177, 92);

    // Escape rejects through the dialog's own key handling, as Cancel does.
    connect(OK_Button, &QPushButton::clicked, this, &QDialog::accept);
    connect(Cancel_Button, &QPushButton::clicked, this, &QDialog::reject);
}

std::string TMarkerSet_Form::GetType() const { return S(Type_Edit->text()); }

void TMarkerSet_Form::SetType(const std::string& text) { SetIfDifferent(Type_Edit, text); }

std::string TMarkerSet_Form::GetValue() const { return S(Value_Edit->text()); }

void TMarkerSet_Form::SetValue(const std::string& text) { SetIfDifferent(Value_Edit, text); }

bool TMarkerSet_Form::ShowModal() { return exec() == QDialog::Accepted; }

void TMarkerSet_Form::FormShow() { Type_Edit->setFocus(Qt::OtherFocusReason); }

void TMarkerSet_Form::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Runs after the base handler on every show, so each time the dialog opens the Type edit has
    // the focus.
    FormShow();
}
