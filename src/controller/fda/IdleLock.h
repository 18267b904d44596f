#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>

#include "base/NotificationCenter.h"

class QWidget;

// The idle lock of compliance mode: when the user comes back after more than "protecttime"
// minutes without touching the program, the login window is shown over the main window before
// anything else can be done. A timer locks at the time even when nobody touches the program;
// activity is a mouse movement, click or wheel turn, or a key press anywhere in the program.
// Locking closes every other window of the session and covers the main window. The lock is
// armed while the policy's idle time is above 0, and follows the policy as it is saved: raised
// from 0 it arms at once, set to 0 it disarms, changed it counts the new time from the change.
class IdleLock : public QObject {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kMinute{60'000};

    // Watches the whole application; the lock window opens over `window`. Armed or not as the
    // stored policy says.
    explicit IdleLock(QWidget* window);
    ~IdleLock() override;

    // Lock when more than `protectMinutes` minutes passed since the last activity (counted in
    // whole seconds, a second being a sixtieth of `minute`); 0 or less switches the lock off,
    // and no second lock opens over a showing one.
    static bool shouldLock(const QDateTime& lastActivity, const QDateTime& now, int protectMinutes,
                           bool lockShowing, std::chrono::milliseconds minute = kMinute);

    // Reads the policy in force: arms the lock with its idle time counted from now, or disarms
    // it when the idle time is 0. Runs whenever the policy is saved.
    void arm();
    bool isArmed() const { return armed_; }
    // The length of one minute of the idle time; tests make it short so that a lock comes
    // within moments. The timer checks once in each of its seconds.
    void setMinute(std::chrono::milliseconds minute);

    // Called for every activity (the event filter does it; tests call it with their own time).
    void activity(const QDateTime& now);
    // The timer's check (tests call it with their own time): locks when the time has come.
    bool tick(const QDateTime& now);
    bool isLockShowing() const { return lockShowing_; }
    QTimer& timer() { return timer_; }
    // The window that is opened as the lock; tests replace it (it must end by calling unlocked()).
    using LockOpener = std::function<void(IdleLock& lock, QWidget* window)>;
    void setLockOpener(LockOpener opener) { opener_ = std::move(opener); }
    // The lock window was closed after a login: the clock starts again. The unlock is recorded,
    // as a user switch when somebody else than the locked user logged in.
    void unlocked();
    // While locked, an opaque cover lies over the whole main window, so nothing of the session
    // (logger summaries, readings, lists) can be read behind the login window. Null when
    // unlocked.
    QWidget* cover() const { return cover_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void lock(const QDateTime& now);

    QPointer<QWidget> window_;
    QPointer<QWidget> cover_;
    QTimer timer_;
    QDateTime lastActivity_;
    std::chrono::milliseconds minute_ = kMinute;
    bool armed_ = false;
    bool lockShowing_ = false;
    QString lockedUser_;  // whose session the lock interrupted
    LockOpener opener_;
    NotificationObserver policyObserver_;
};
