#include "AfterFirstPaint.h"

#include <QEvent>
#include <QWidget>

void AfterFirstPaint::run(QWidget* window, std::function<void()> work,
                          std::chrono::milliseconds fallback) {
    // Owned by the window: gone with it, work undone.
    new AfterFirstPaint(window, std::move(work), fallback);
}

AfterFirstPaint::AfterFirstPaint(QWidget* window, std::function<void()> work,
                                 std::chrono::milliseconds fallback)
    : QObject(window), work_(std::move(work)) {
    window->installEventFilter(this);
    fallback_.setSingleShot(true);
    connect(&fallback_, &QTimer::timeout, this, &AfterFirstPaint::finish);
    fallback_.start(fallback);
}

bool AfterFirstPaint::eventFilter(QObject* watched, QEvent* event) {
    if (!queued_ && watched == parent() && event->type() == QEvent::Paint) {
        queued_ = true;
        // The window's children are painted and the whole flushed within this event: the work
        // follows once it has returned.
        QMetaObject::invokeMethod(this, &AfterFirstPaint::finish, Qt::QueuedConnection);
    }
    return false;
}

void AfterFirstPaint::finish() {
    if (!work_) return;
    fallback_.stop();
    parent()->removeEventFilter(this);
    const std::function<void()> work = std::move(work_);
    work_ = nullptr;
    deleteLater();
    work();
}
