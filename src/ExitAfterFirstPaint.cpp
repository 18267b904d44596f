#include "ExitAfterFirstPaint.h"

#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>

void ExitAfterFirstPaint::installIfAsked() {
    if (!qEnvironmentVariableIsSet(kVariable)) return;
    qApp->installEventFilter(new ExitAfterFirstPaint(qApp));
}

bool ExitAfterFirstPaint::eventFilter(QObject* watched, QEvent* event) {
    if (!painted_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow()) {
        painted_ = true;
        // The window and its children are painted and flushed within this same event; the
        // process ends right after, without the teardown that is no part of a start.
        QTimer::singleShot(0, [] {
            std::fflush(nullptr);
            ::_exit(0);
        });
    }
    return false;
}
