#include "until/BackgroundWork.h"

#include <QEventLoop>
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

    QTimer showLater;
    showLater.setSingleShot(true);
    QObject::connect(&showLater, &QTimer::timeout, &loop, [&] {
        if (!thread->isRunning()) return;
        progress = std::make_unique<QProgressDialog>(parent);
        progress->setWindowModality(Qt::WindowModal);
        progress->setLabelText(label);
        progress->setRange(0, maximum);  // 0 to 0: busy, for work that reports no steps
        progress->setCancelButton(nullptr);
        progress->setMinimumDuration(0);
        progress->setAutoClose(false);
        progress->setAutoReset(false);
        progress->show();
        progress->setValue(stepsDone);
    });

    thread->start();
    showLater.start(kProgressDelayMs);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread->wait();
    showLater.stop();
    if (progress) progress->hide();
    return answer;
}
