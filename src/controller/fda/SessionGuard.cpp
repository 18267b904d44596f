/*
 * Answers permission questions by reloading the logged-in account from the database by its user
 * name, so status, type and rights are the stored ones, not the session's copy. checkAdminister
 * and checkRight wrap the plain predicates and show an alert naming the session user when they
 * refuse. mustChangePassword weighs the stored password date against the policy's expiretime, and
 * closeSessionWindows hides the windows of an ended session and schedules their deletion.
 */
#include "controller/fda/SessionGuard.h"

#include <QApplication>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include "base/StringHelper.h"
#include "controller/fda/ComplianceSettings.h"
#include "controller/fda/LoginController.h"
#include "controller/fda/UserInfoWindow.h"
#include "controller/fda/UserRights.h"
#include "model/Database.h"
#include "until/audit/Constants.h"
#include "until/widgets/ViewControllerHelper.h"

std::optional<SystemUser> SessionGuard::storedCurrentUser() {
    const std::optional<SystemUser> current = Constants::getInstance().currentUser();
    // No session, or a session user without a name, leaves nothing to look up.
    if (!current || !current->username) return std::nullopt;
    return Database::sharedInstance().findFirst<SystemUser>(QStringLiteral("username"),
                                                            *current->username);
}

bool SessionGuard::mayAdminister() {
    if (!Constants::isComplianceMode()) return true;
    const std::optional<SystemUser> stored = storedCurrentUser();
    return stored && stored->status == 0 && stored->type == 0;
}

bool SessionGuard::allowsNow(int mask) {
    if (!Constants::isComplianceMode()) return true;
    const std::optional<SystemUser> current = Constants::getInstance().currentUser();
    // current is empty here, so UserRights::allows decides the case of nobody logged in.
    if (!current) return UserRights::allows(current, mask);
    const std::optional<SystemUser> stored = storedCurrentUser();
    if (!stored || stored->status != 0) return false;
    return UserRights::allows(stored, mask);
}

bool SessionGuard::maySign(const QString& username) {
    if (!Constants::isComplianceMode()) return true;
    // Looks up the named account, which need not be the logged-in one.
    const std::optional<SystemUser> stored =
        Database::sharedInstance().findFirst<SystemUser>(QStringLiteral("username"), username);
    if (!stored || stored->status != 0) return false;
    return stored->type == 0 || (stored->authority & UserRights::AuthSignData) != 0;
}

bool SessionGuard::checkAdminister(QWidget* parent) {
    if (mayAdminister()) return true;
    const std::optional<SystemUser> current = Constants::getInstance().currentUser();
    ViewControllerHelper::showAlert(
        parent, localizedString("提示"),
        StringHelper::format(localizedString("用户%@没有管理用户和安全设置的权限"),
                             {current ? current->username.value_or(QString()) : QString()}));
    return false;
}

bool SessionGuard::checkRight(QWidget* parent, int mask, const char* refusalFormat) {
    if (allowsNow(mask)) return true;
    const std::optional<SystemUser> current = Constants::getInstance().currentUser();
    ViewControllerHelper::showAlert(
        parent, localizedString("提示"),
        StringHelper::format(localizedString(refusalFormat),
                             {current ? current->username.value_or(QString()) : QString()}));
    return false;
}

bool SessionGuard::mustChangePassword(const SystemUser& user) {
    if (user.initFlag == 0) return true;
    const int expireDays = ComplianceSettings::securityPolicy().expiretime;
    if (expireDays <= 0 || !user.updatePassTime) return false;
    // Counts whole days, truncated. With expiretime 30, a password 30 days and 23 hours old counts
    // as 30 and passes, while one 31 days old must change. A date in the future gives a negative
    // age and never expires.
    return user.updatePassTime->secsTo(QDateTime::currentDateTimeUtc()) / 86400 > expireDays;
}

void SessionGuard::promptPasswordChangeIfNeeded(QWidget* window) {
    const std::optional<SystemUser> user = storedCurrentUser();
    if (!user || !mustChangePassword(*user)) return;
    // The alert outlives this call; the guard lets the callback skip a window destroyed before the
    // alert was answered.
    QPointer<QWidget> owner(window);
    ViewControllerHelper::showAlert(window, localizedString("请修改您的密码"), [owner](int) {
        if (!owner) return;
        auto* change = new UserInfoWindow(owner);
        change->setAttribute(Qt::WA_DeleteOnClose);
        change->setInitMode(1);
        change->setWindowModality(Qt::ApplicationModal);
        change->show();
    });
}

void SessionGuard::closeSessionWindows(const QWidget* keep) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window == keep || !window->isVisible() || qobject_cast<LoginController*>(window))
            continue;
        // hide() also ends a modal dialog's own event loop, and passes over close handlers
        // that would keep the window (they guard the user's work, not another user's session).
        window->hide();
        // hide() sends no close event, so windows meant to delete themselves on close are deleted
        // here. The deletion is deferred so that no window is destroyed while its own code is
        // still running.
        if (window->testAttribute(Qt::WA_DeleteOnClose)) window->deleteLater();
    }
}
