/*
 * Locks the session after a period of inactivity. An application-wide event filter sends each
 * input event to activity(), and a repeating timer calls tick() once per "second", a sixtieth of
 * minute_. tick() reads the stored policy only after more than one minute_ of quiet. lock() then
 * closes the session's windows, covers the main window, writes a log entry and runs the opener.
 * The default opener shows a login dialog whose loggedIn signal calls unlocked(). arm() starts or
 * stops the timer from the policy, at construction and on every policy-change notification.
 */
#include "controller/fda/IdleLock.h"

#include <QApplication>
#include <QEvent>
#include <algorithm>

#include "base/StringHelper.h"
#include "controller/fda/ComplianceSettings.h"
#include "controller/fda/LoginController.h"
#include "controller/fda/SessionGuard.h"
#include "until/audit/Constants.h"

IdleLock::IdleLock(QWidget* window)
    : QObject(window), window_(window), lastActivity_(QDateTime::currentDateTimeUtc()) {
    // The default opener shows a login dialog that deletes itself on close. Its QPointers skip
    // unlocked() or the password prompt when the lock or the window is gone by the time someone
    // logs in.
    opener_ = [](IdleLock& lock, QWidget* parent) {
        auto* login = new LoginController(parent);
        login->setAttribute(Qt::WA_DeleteOnClose);
        login->setWindowModality(Qt::ApplicationModal);
        QPointer<IdleLock> guard(&lock);
        QPointer<QWidget> owner(parent);
        QObject::connect(login, &LoginController::loggedIn, login, [guard, owner] {
            if (guard) guard->unlocked();
            if (owner) SessionGuard::promptPasswordChangeIfNeeded(owner);
        });
        login->open();
    };
    // A filter installed on the application sees events addressed to every object, not only the
    // main window.
    qApp->installEventFilter(this);
    // The lock comes at its time, not at the next touch: data must not stay on show.
    setMinute(kMinute);
    connect(&timer_, &QTimer::timeout, this, [this] { tick(QDateTime::currentDateTimeUtc()); });
    // A policy saved during the session is in force at once, not from the next login.
    policyObserver_ = NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(ComplianceSettings::kPolicyChangeNotification), this,
        [this](const Notification&) {
            // AutoConnection runs arm() directly on this object's thread and queues it there when
            // the notification arrives from another thread.
            QMetaObject::invokeMethod(
                this, [this] { arm(); }, Qt::AutoConnection);
        });
    arm();
}

IdleLock::~IdleLock() {
    if (qApp) qApp->removeEventFilter(this);
}

bool IdleLock::shouldLock(const QDateTime& lastActivity, const QDateTime& now, int protectMinutes,
                          bool lockShowing, std::chrono::milliseconds minute) {
    if (protectMinutes <= 0 || lockShowing || !lastActivity.isValid()) return false;
    // The second is a sixtieth of the minute and at least 1 ms. With the default 60000 ms it is
    // 1000 ms. For protectMinutes 5, the lock is due once elapsed/1000 > 300, and integer division
    // means 300.9 s still counts as 300, so it comes from 301 s on.
    const qint64 second = std::max<qint64>(minute.count() / 60, 1);
    return lastActivity.msecsTo(now) / second > qint64(protectMinutes) * 60;
}

void IdleLock::arm() {
    armed_ = ComplianceSettings::securityPolicy().protecttime > 0;
    if (!armed_) {
        timer_.stop();
        return;
    }
    // While the lock is showing, the clock is left alone; unlocked() restarts it.
    if (!lockShowing_) lastActivity_ = QDateTime::currentDateTimeUtc();
    timer_.start();
}

void IdleLock::setMinute(std::chrono::milliseconds minute) {
    // The 60 ms floor keeps the timer interval at least 1 ms, so it is never 0, which would fire
    // on every pass of the event loop.
    minute_ = std::max(minute, std::chrono::milliseconds(60));
    timer_.setInterval(static_cast<int>(minute_.count() / 60));
}

void IdleLock::activity(const QDateTime& now) {
    // The time is checked before the clock is reset, so a touch after a long absence locks instead
    // of counting as fresh activity.
    if (tick(now)) return;
    if (!lockShowing_) lastActivity_ = now;
}

bool IdleLock::tick(const QDateTime& now) {
    // Every mouse move and key press comes here: the policy, which lives in the store, is read
    // only once a lock could be due (the shortest idle time is a minute).
    if (!armed_ || lockShowing_ || !lastActivity_.isValid() ||
        lastActivity_.msecsTo(now) <= minute_.count())
        return false;
    const int minutes = ComplianceSettings::securityPolicy().protecttime;
    if (!shouldLock(lastActivity_, now, minutes, lockShowing_, minute_)) return false;
    lock(now);
    return true;
}

void IdleLock::lock(const QDateTime& now) {
    lockShowing_ = true;
    // Setting the time here means the quiet before the lock does not count against the next
    // session.
    lastActivity_ = now;
    // The user who walked away is gone: nothing of his session may serve the next one.
    SessionGuard::closeSessionWindows(window_);
    // Only one cover is ever created. The QPointer becomes null if the cover is deleted elsewhere.
    if (window_ && !cover_) {
        auto* cover = new QWidget(window_);
        cover->setObjectName(QStringLiteral("idleLockCover"));
        cover->setAutoFillBackground(true);
        cover->setGeometry(window_->rect());
        cover->show();
        cover->raise();
        cover_ = cover;
    }
    const std::optional<SystemUser> user = Constants::getInstance().currentUser();
    // The user whose session is interrupted is kept, so unlocked() can tell a resumed session from
    // a user switch.
    lockedUser_ = user ? user->username.value_or(QString()) : QString();
    Constants::addLog(
        8, 0, StringHelper::format(localizedString("空闲锁定,用户%@的会话已锁定"), {lockedUser_}));
    if (opener_) opener_(*this, window_);
}

void IdleLock::unlocked() {
    const bool wasLocked = lockShowing_;
    lockShowing_ = false;
    lastActivity_ = QDateTime::currentDateTimeUtc();
    // Deleting through the QPointer leaves cover_ null, and deleting a null pointer does nothing
    // when there was no cover.
    delete cover_.data();
    // An unlock with no lock showing only restarts the clock and writes no log entry.
    if (!wasLocked) return;
    const std::optional<SystemUser> user = Constants::getInstance().currentUser();
    const QString now = user ? user->username.value_or(QString()) : QString();
    if (now == lockedUser_)
        Constants::addLog(
            7, 0, StringHelper::format(localizedString("空闲锁定已解除,用户%@继续会话"), {now}));
    else
        Constants::addLog(7, 0,
                          StringHelper::format(localizedString("空闲锁定后切换用户:%@ → %@"),
                                               {lockedUser_, now}));
}

bool IdleLock::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // The cover follows every resize of the main window, so no part of it is left uncovered.
    if (cover_ && watched == window_ && type == QEvent::Resize)
        cover_->setGeometry(window_->rect());
    if (type == QEvent::MouseMove || type == QEvent::KeyPress || type == QEvent::MouseButtonPress ||
        type == QEvent::MouseButtonDblClick || type == QEvent::Wheel || type == QEvent::TouchBegin)
        activity(QDateTime::currentDateTimeUtc());
    // Events are only observed, never consumed, so the program handles every input as usual.
    return QObject::eventFilter(watched, event);
}
