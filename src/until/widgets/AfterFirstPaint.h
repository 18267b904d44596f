#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>

class QEvent;
class QWidget;

// Runs work once a window has been painted for the first time (its paint handed to the window
// system), so that a start shows its window before doing what the window does not need. A
// window that is never painted (started minimized, or on a display that never exposes it) does
// not hold the work back for longer than `fallback`. The work runs once; it does not run when
// the window is gone first.
class AfterFirstPaint : public QObject {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kFallback{2000};

    static void run(QWidget* window, std::function<void()> work,
                    std::chrono::milliseconds fallback = kFallback);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    AfterFirstPaint(QWidget* window, std::function<void()> work,
                    std::chrono::milliseconds fallback);
    void finish();

    std::function<void()> work_;
    QTimer fallback_;
    bool queued_ = false;
};
