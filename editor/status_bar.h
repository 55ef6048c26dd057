// The status bar with its one simple panel. Qt's status messages are temporary: the status
// tip of any menu item clears them. The text lives in a label of its own instead, so it stays
// until the window writes the next one.
#pragma once

#include <QStatusBar>

class QLabel;

class TStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit TStatusBar(QWidget* parent = nullptr);
    void SetSimpleText(const QString& text);
    QString SimpleText() const;

private:
    QLabel* label_;
};
