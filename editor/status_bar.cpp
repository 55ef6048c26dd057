#include "editor/status_bar.h"

#include <QLabel>

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent), label_(new QLabel(this)) {
    label_->setObjectName(QStringLiteral("StatusBar_Text"));
    // A long text must not widen the window.
    label_->setMinimumWidth(1);
    addWidget(label_, 1);
}

void TStatusBar::SetSimpleText(const QString& text) { label_->setText(text); }

QString TStatusBar::SimpleText() const { return label_->text(); }
