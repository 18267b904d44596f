#pragma once

#include <time.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <functional>

// The longest time the window's thread does not get to its events while `operation` runs (and
// afterwards, until `done` answers yes): a timer asks every millisecond, and the widest gap
// between two of its calls is the freeze. Beside its wall time, the CPU time the window's thread
// spent in that gap: on a busy machine the two part, and the difference is time the thread
// waited for a core rather than work it did.
struct Freeze {
    double wallMs = 0;
    double cpuMs = 0;
};

inline qint64 windowThreadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

inline Freeze longestFreeze(const std::function<void()>& operation,
                            const std::function<bool()>& done) {
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 lastCpu = 0;
    qint64 widest = 0;
    qint64 widestCpu = 0;
    const auto gap = [&] {
        const qint64 now = clock.nsecsElapsed();
        const qint64 cpu = windowThreadCpuNs();
        if (now - last > widest) {
            widest = now - last;
            widestCpu = cpu - lastCpu;
        }
        last = now;
        lastCpu = cpu;
    };
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, gap);
    clock.start();
    ticker.start();
    QCoreApplication::processEvents();
    last = clock.nsecsElapsed();
    lastCpu = windowThreadCpuNs();
    operation();
    gap();
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    gap();
    return {double(widest) / 1e6, double(widestCpu) / 1e6};
}

// The wall time of the longest freeze, in milliseconds.
inline double longestFreezeMs(const std::function<void()>& operation,
                              const std::function<bool()>& done) {
    return longestFreeze(operation, done).wallMs;
}
