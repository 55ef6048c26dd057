// Lets a handler watch another widget's events without subclassing it.
#pragma once

#include <QEvent>
#include <QObject>

#include <functional>
#include <utility>

class TEventHook : public QObject {
public:
    // The handler answers true to consume the event.
    TEventHook(QObject* watched, std::function<bool(QEvent*)> handler)
        : QObject(watched), handler_(std::move(handler)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override { return handler_ ? handler_(event) : false; }

private:
    std::function<bool(QEvent*)> handler_;
};
