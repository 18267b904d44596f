/*
 * Puts UserInfoController and UpdatePassController in two tabs of one dialog, and in forced mode
 * keeps the dialog open until the password tab reports a change. setInitMode passes the mode to
 * the password tab and, when forced, selects that tab and removes the window controls. reject and
 * closeEvent both ask mayClose, so Escape and the window manager's close are refused alike.
 */
#include "controller/fda/UserInfoWindow.h"

#include <QCloseEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/StringHelper.h"
#include "controller/fda/UpdatePassController.h"
#include "controller/fda/UserInfoController.h"
#include "until/widgets/ViewControllerHelper.h"

UserInfoWindow::UserInfoWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("UserInfoWindow"));
    setWindowTitle(QString::fromUtf8(translatable("用户信息")));
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("tabView"));
    info_ = new UserInfoController(tabs_);
    updatePass_ = new UpdatePassController(tabs_);
    tabs_->addTab(info_, QString::fromUtf8(translatable("用户信息")));
    tabs_->addTab(updatePass_, QString::fromUtf8(translatable("修改密码")));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    ViewControllerHelper::localized(this);
}

void UserInfoWindow::setInitMode(int mode) {
    updatePass_->setInitMode(mode);
    if (updatePass_->isForced()) {
        selectTab(1);
        // A plain titled window: no close, minimise or resize control.
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        // Fixes the dialog at the layout's size, matching the missing resize control.
        layout()->setSizeConstraint(QLayout::SetFixedSize);
    }
}

void UserInfoWindow::selectTab(int index) {
    tabs_->setCurrentIndex(index);
}

void UserInfoWindow::showEvent(QShowEvent* event) {
    // Refilled on every show, so a reused dialog shows the current login.
    info_->reload();
    QDialog::showEvent(event);
}

bool UserInfoWindow::mayClose() const {
    // Closing is allowed when not forced, or once the password tab has stored a change.
    return !updatePass_->isForced() || updatePass_->changed();
}

void UserInfoWindow::reject() {
    if (!mayClose()) {
        updatePass_->cancel();  // tells the user why the window stays
        return;
    }
    QDialog::reject();
}

void UserInfoWindow::closeEvent(QCloseEvent* event) {
    if (!mayClose()) {
        // Ignoring the event keeps the window open. Unlike reject, this path shows no alert.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
