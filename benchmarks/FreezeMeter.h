#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <functional>

// The longest time the window's thread does not get to its events while `operation` runs (and
// afterwards, until `done` answers yes): a timer asks every millisecond, and the widest gap
// between two of its calls is the freeze, in milliseconds.
inline double longestFreezeMs(const std::function<void()>& operation,
                              const std::function<bool()>& done) {
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 widest = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        widest = std::max(widest, now - last);
        last = now;
    });
    clock.start();
    ticker.start();
    QCoreApplication::processEvents();
    last = clock.nsecsElapsed();
    operation();
    widest = std::max(widest, clock.nsecsElapsed() - last);
    last = clock.nsecsElapsed();
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    widest = std::max(widest, clock.nsecsElapsed() - last);
    return double(widest) / 1e6;
}
