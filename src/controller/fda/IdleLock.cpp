#include "controller/fda/IdleLock.h"

#include <QApplication>
#include <QEvent>
#include <QSettings>

#include "controller/fda/LoginController.h"

IdleLock::IdleLock(QWidget* window)
    : QObject(window), window_(window), lastActivity_(QDateTime::currentDateTimeUtc()) {
    opener_ = [](IdleLock& lock, QWidget* parent) {
        auto* login = new LoginController(parent);
        login->setAttribute(Qt::WA_DeleteOnClose);
        login->setWindowModality(Qt::ApplicationModal);
        QPointer<IdleLock> guard(&lock);
        QObject::connect(login, &LoginController::loggedIn, login, [guard] {
            if (guard) guard->unlocked();
        });
        login->open();
    };
    qApp->installEventFilter(this);
}

IdleLock::~IdleLock() {
    if (qApp) qApp->removeEventFilter(this);
}

bool IdleLock::shouldLock(const QDateTime& lastActivity, const QDateTime& now, int protectMinutes,
                          bool lockShowing) {
    if (protectMinutes <= 0 || lockShowing || !lastActivity.isValid()) return false;
    return lastActivity.secsTo(now) > qint64(protectMinutes) * 60;
}

void IdleLock::activity(const QDateTime& now) {
    const int minutes = QSettings().value(QStringLiteral("protecttime"), 5).toInt();
    if (shouldLock(lastActivity_, now, minutes, lockShowing_)) {
        lockShowing_ = true;
        lastActivity_ = now;
        if (opener_) opener_(*this, window_);
        return;
    }
    lastActivity_ = now;
}

void IdleLock::unlocked() {
    lockShowing_ = false;
    lastActivity_ = QDateTime::currentDateTimeUtc();
}

bool IdleLock::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseMove || type == QEvent::KeyPress)
        activity(QDateTime::currentDateTimeUtc());
    return QObject::eventFilter(watched, event);
}
