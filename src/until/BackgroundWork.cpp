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
    std::atomic<bool> answer{false};
    std::unique_ptr<QThread> thread(QThread::create([&answer, &work] { answer = work(); }));
    QEventLoop loop;
    // Queued to this thread: delivered inside loop.exec() even when the work ends at once.
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit,
                     Qt::QueuedConnection);

    QProgressDialog progress(parent);
    progress.setWindowModality(Qt::WindowModal);
    progress.setRange(0, 0);  // busy: the writers do not report steps
    progress.setCancelButton(nullptr);
    progress.setMinimumDuration(0);
    progress.reset();  // stays hidden until the timer below
    QTimer showLater;
    showLater.setSingleShot(true);
    QObject::connect(&showLater, &QTimer::timeout, &progress, [&progress, &thread] {
        if (thread->isRunning()) progress.show();
    });

    thread->start();
    showLater.start(kProgressDelayMs);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread->wait();
    showLater.stop();
    progress.hide();
    return answer;
}
