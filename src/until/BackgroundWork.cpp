#include "until/BackgroundWork.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>

#include "until/widgets/TransientWindowFocus.h"

namespace {

BackgroundWork::ShowScheduler& scheduler() {
    static BackgroundWork::ShowScheduler instance;
    return instance;
}

}  // namespace

void BackgroundWork::setShowScheduler(ShowScheduler scheduler) {
    ::scheduler() = std::move(scheduler);
}

bool BackgroundWork::run(QWidget* parent, const std::function<bool()>& work) {
    return run(
        parent, [&work](const Steps&) { return work(); }, QString(), 0);
}

bool BackgroundWork::run(QWidget* parent, const std::function<bool(const Steps&)>& work,
                         const QString& label, int maximum) {
    // Holds what the work's threads hand to this one: a call still queued when the run ends
    // goes with it.
    QEventLoop loop;
    // The progress window is made only once the work has lasted past the delay: most work ends
    // sooner, and making the first window of a session takes a noticeable moment.
    std::unique_ptr<QProgressDialog> progress;
    // The steps done so far, kept here until the window shows (a hidden progress window given a
    // value would show itself at once).
    int stepsDone = 0;
    // Steps come from the work's threads; the count and the window are changed on this one.
    const Steps steps = [&loop, &progress, &stepsDone](int done) {
        QMetaObject::invokeMethod(
            &loop,
            [&progress, &stepsDone, done] {
                stepsDone = done;
                if (progress) progress->setValue(done);
            },
            Qt::QueuedConnection);
    };

    std::atomic<bool> answer{false};
    std::unique_ptr<QThread> thread(
        QThread::create([&answer, &work, &steps] { answer = work(steps); }));
    // Queued to this thread: delivered inside loop.exec() even when the work ends at once.
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit,
                     Qt::QueuedConnection);

    // Shows the window unless the work is over; only ever called while this run is under way
    // (the calls the scheduler queues go with the loop).
    const auto show = [&] {
        if (progress || !thread->isRunning()) return;
        progress = std::make_unique<QProgressDialog>(parent);
        progress->setWindowModality(Qt::WindowModal);
        progress->setLabelText(label);
        progress->setRange(0, maximum);  // 0 to 0: busy, for work that reports no steps
        progress->setCancelButton(nullptr);
        progress->setMinimumDuration(0);
        progress->setAutoClose(false);
        progress->setAutoReset(false);
        TransientWindowFocus::watch(progress.get());
        progress->show();
        progress->setValue(stepsDone);
    };

    thread->start();
    if (scheduler())
        scheduler()(&loop, show);
    else
        QTimer::singleShot(kProgressDelayMs, &loop, show);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread->wait();
    if (progress) progress->hide();
    return answer;
}
