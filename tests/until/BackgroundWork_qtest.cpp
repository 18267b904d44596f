#include <QMainWindow>
#include <QProgressDialog>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>

#include "until/BackgroundWork.h"

namespace {

// Waits for `condition`; the minute's deadline only turns a blocked main thread into a failure
// instead of a hang.
template <typename Condition>
bool waitFor(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool waitFor(const std::atomic<bool>& flag) {
    return waitFor([&flag] { return flag.load(); });
}

// The progress window's clock, run by the test: the delay ends when the test says so.
struct ManualDelay {
    std::function<void()> show;
    ManualDelay() {
        BackgroundWork::setShowScheduler(
            [this](QObject*, std::function<void()> showIt) { show = std::move(showIt); });
    }
    ~ManualDelay() { BackgroundWork::setShowScheduler({}); }
    ManualDelay(const ManualDelay&) = delete;
    ManualDelay& operator=(const ManualDelay&) = delete;
};

}  // namespace

class BackgroundWorkTest : public QObject {
    Q_OBJECT
  private slots:
    // The work's own answer comes back, and the work ran on a thread other than the window's.
    void answersWhatTheWorkAnswers() {
        QMainWindow window;
        for (const bool answer : {true, false}) {
            std::atomic<bool> elsewhere{false};
            const bool got = BackgroundWork::run(&window, [&] {
                elsewhere = QThread::currentThread() != qApp->thread();
                return answer;
            });
            QCOMPARE(got, answer);
            QVERIFY(elsewhere);
        }
    }

    // While long work runs, the main thread keeps handling events (a timer fires) and a busy
    // progress window is shown over the window; it is gone once the work is done.
    void windowStaysLiveWithProgressShown() {
        QMainWindow window;
        window.show();
        std::atomic<bool> timerFired{false};
        std::atomic<bool> progressSeen{false};
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            timerFired = true;
            for (QProgressDialog* d : window.findChildren<QProgressDialog*>())
                if (d->isVisible()) progressSeen = true;
        });
        poll.start(20);
        const bool done = BackgroundWork::run(
            &window, [&] { return waitFor(timerFired) && waitFor(progressSeen); });
        poll.stop();
        QVERIFY(done);
        for (QProgressDialog* d : window.findChildren<QProgressDialog*>()) QVERIFY(!d->isVisible());
    }

    // Work that reports its steps: while the delay lasts the progress window never shows (not
    // even for a moment), however fast or often the steps come; once it is over the window shows,
    // counting from the steps already done, and follows the rest.
    void stepsShowTheWindowOnlyAfterTheDelay() {
        QMainWindow window;
        window.show();
        struct ShowWatch : QObject {
            int shown = 0;
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (event->type() == QEvent::Show && qobject_cast<QProgressDialog*>(watched))
                    ++shown;
                return false;
            }
        } watch;
        qApp->installEventFilter(&watch);
        {
            ManualDelay delay;  // never ends: all of this work is "shorter than the delay"
            const struct {
                int steps;
                int pauseMs;
            } quick[] = {{1, 0}, {50, 0}, {50, 1}, {5, 5}, {10, 2}};
            for (const auto& c : quick) {
                const bool done = BackgroundWork::run(
                    &window,
                    [c](const BackgroundWork::Steps& step) {
                        for (int done = 1; done <= c.steps; ++done) {
                            std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseMs));
                            step(done);
                        }
                        return true;
                    },
                    QStringLiteral("short"), c.steps);
                QVERIFY(done);
                QVERIFY2(
                    watch.shown == 0,
                    qPrintable(QStringLiteral("%1 steps %2 ms apart").arg(c.steps).arg(c.pauseMs)));
            }
        }

        ManualDelay delay;
        std::atomic<int> stepsSent{0};
        std::atomic<int> valueShown{-1};
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // The delay ends once two steps were reported.
            if (stepsSent >= 2 && delay.show) std::exchange(delay.show, nullptr)();
            for (QProgressDialog* d : window.findChildren<QProgressDialog*>())
                if (d->isVisible()) valueShown = d->value();
        });
        poll.start(5);
        const bool done = BackgroundWork::run(
            &window,
            [&](const BackgroundWork::Steps& step) {
                for (int n = 1; n <= 5; ++n) {
                    step(n);
                    stepsSent = n;
                    // From the second step on, the window shows what was reported.
                    if (n >= 2 && !waitFor([&] { return valueShown.load() == n; })) return false;
                }
                return true;
            },
            QStringLiteral("long"), 10);
        poll.stop();
        qApp->removeEventFilter(&watch);
        QVERIFY(done);
        QCOMPARE(watch.shown, 1);
        QCOMPARE(valueShown.load(), 5);
    }
};

QTEST_MAIN(BackgroundWorkTest)
#include "BackgroundWork_qtest.moc"
