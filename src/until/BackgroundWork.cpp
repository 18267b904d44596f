#include "until/BackgroundWork.h"

#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>

namespace {

// Work shorter than this finishes without a progress window flashing up.
constexpr int kProgressDelayMs = 300;

}  // namespace

bool BackgroundWork::run(QWidget* parent, const std::function<bool()>& work) {
    return run(
        parent, [&work](const Steps&) { return work(); }, QString(), 0);
}

bool BackgroundWork::run(QWidget* parent, const std::function<bool(const Steps&)>& work,
                         const QString& label, int maximum) {
    QProgressDialog progress(parent);
    progress.setWindowModality(Qt::WindowModal);
    progress.setLabelText(label);
    progress.setRange(0, maximum);  // 0 to 0: busy, for work that reports no steps
    progress.setCancelButton(nullptr);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.reset();  // stays hidden until the timer below
    QPointer<QProgressDialog> window(&progress);
    // The steps done so far, kept here until the window shows: a hidden progress window given
    // a value shows itself at once, which would flash it up for work that ends within the delay.
    int stepsDone = 0;
    // Steps come from the work's threads; the window and the count are changed on this one (a
    // step still queued when the window goes is dropped with it).
    const Steps steps = [window, &stepsDone](int done) {
        QMetaObject::invokeMethod(
            window.data(),
            [window, done, &stepsDone] {
                stepsDone = done;
                if (window && window->isVisible()) window->setValue(done);
            },
            Qt::QueuedConnection);
    };

    std::atomic<bool> answer{false};
    std::unique_ptr<QThread> thread(
        QThread::create([&answer, &work, &steps] { answer = work(steps); }));
    QEventLoop loop;
    // Queued to this thread: delivered inside loop.exec() even when the work ends at once.
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit,
                     Qt::QueuedConnection);

    QTimer showLater;
    showLater.setSingleShot(true);
    QObject::connect(&showLater, &QTimer::timeout, &progress, [&progress, &thread, &stepsDone] {
        if (!thread->isRunning()) return;
        progress.show();
        progress.setValue(stepsDone);
    });

    thread->start();
    showLater.start(kProgressDelayMs);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread->wait();
    showLater.stop();
    progress.hide();
    return answer;
}
