#include <QMainWindow>
#include <QProgressDialog>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <thread>

#include "until/BackgroundWork.h"

namespace {

// Waits up to five seconds for `flag`, so a blocked main thread fails the test instead of
// hanging it.
bool waitFor(const std::atomic<bool>& flag) {
    for (int i = 0; i < 500 && !flag; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return flag;
}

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

    // Work that reports its steps: when it ends within the delay the progress window never
    // shows (not even for a moment); when it lasts longer the window shows, counting from the
    // steps already done.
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
        const auto stepped = [](std::chrono::milliseconds pause) {
            return [pause](const BackgroundWork::Steps& steps) {
                for (int done = 1; done <= 5; ++done) {
                    std::this_thread::sleep_for(pause);
                    steps(done);
                }
                return true;
            };
        };
        // However fast or often the steps come (all of them within some 50 ms, far inside the
        // delay), and up to the last one.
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

        std::atomic<int> valueShown{-1};
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QProgressDialog* d : window.findChildren<QProgressDialog*>())
                if (d->isVisible()) valueShown = d->value();
        });
        poll.start(20);
        QVERIFY(BackgroundWork::run(&window, stepped(std::chrono::milliseconds(120)),
                                    QStringLiteral("long"), 10));
        poll.stop();
        qApp->removeEventFilter(&watch);
        QCOMPARE(watch.shown, 1);
        QVERIFY(valueShown >= 2);
    }
};

QTEST_MAIN(BackgroundWorkTest)
#include "BackgroundWork_qtest.moc"
