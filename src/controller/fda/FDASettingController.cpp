/*
 * Builds one modal dialog whose five tabs are the user, rights, signature meaning, security policy
 * and security mailbox pages. On its first show it sizes itself to 800 by 600 and centres on the
 * primary screen. The static open() creates the dialog on the stack and blocks in exec() until it
 * closes. The dialog and every page exist only while it is on screen.
 */
#include "controller/fda/FDASettingController.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/StringHelper.h"
#include "controller/fda/AuthorityController.h"
#include "controller/fda/SecurityMailController.h"
#include "controller/fda/SecurityPolicyController.h"
#include "controller/fda/SignController.h"
#include "controller/fda/UserController.h"
#include "until/widgets/ViewControllerHelper.h"

FDASettingController::FDASettingController(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FDASetting"));
    setWindowTitle(localizedString("配置 FDA 21 CFR Part 11模块"));
    // The pages are created as children of the tab widget, so they are deleted together with the
    // dialog.
    tabView_ = new QTabWidget(this);
    userPage_ = new UserController(tabView_);
    authorityPage_ = new AuthorityController(tabView_);
    signPage_ = new SignController(tabView_);
    policyPage_ = new SecurityPolicyController(tabView_);
    mailPage_ = new SecurityMailController(tabView_);
    tabView_->addTab(userPage_, localizedString("用户管理"));
    tabView_->addTab(authorityPage_, localizedString("权限管理"));
    tabView_->addTab(signPage_, localizedString("签注管理"));
    tabView_->addTab(policyPage_, localizedString("安全策略"));
    tabView_->addTab(mailPage_, localizedString("安全邮箱"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabView_);
    ViewControllerHelper::localized(this);
}

void FDASettingController::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // placed_ makes the sizing happen on the first show only, so a later show keeps any size or
    // position the user chose.
    if (placed_) return;
    placed_ = true;
    // 800 x 600 centred on the main screen: the window opens at a size every screen of the
    // site holds, and the user may enlarge it.
    resize(800, 600);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // With a 1920 x 1080 primary screen at the origin, the window lands at (560, 240).
        move(area.x() + (area.width() - 800) / 2, area.y() + (area.height() - 600) / 2);
    }
}

void FDASettingController::open(QWidget* parent) {
    // The dialog lives on the stack, so it and all its pages are destroyed as soon as exec()
    // returns.
    FDASettingController window(parent);
    window.exec();
}
