/*
 * Shows the logged-in account's user name, full name and creation time in read-only fields. reload
 * fills them from the cached current user, and with no current user every field is empty.
 */
#include "controller/fda/UserInfoController.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "base/DateHelper.h"
#include "base/StringHelper.h"
#include "until/UserDateFormat.h"
#include "until/audit/Constants.h"
#include "until/widgets/ViewControllerHelper.h"

UserInfoController::UserInfoController(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("UserInfoController"));
    setWindowTitle(QString::fromUtf8(translatable("用户信息")));
    // Read-only fields let the values be selected and copied but not edited.
    auto field = [this](const char* objectName) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(objectName));
        edit->setReadOnly(true);
        edit->setMinimumWidth(220);
        return edit;
    };
    username_ = field("username");
    name_ = field("name");
    time_ = field("time");
    auto* form = new QFormLayout;
    form->addRow(new QLabel(QString::fromUtf8(translatable("用户名")), this), username_);
    form->addRow(new QLabel(QString::fromUtf8(translatable("姓名")), this), name_);
    form->addRow(new QLabel(QString::fromUtf8(translatable("创建时间")), this), time_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch();
    // Filled once here. UserInfoWindow refills the fields each time it is shown.
    reload();
    ViewControllerHelper::localizedSubView(this);
}

void UserInfoController::reload() {
    const std::optional<SystemUser> user = Constants::getInstance().currentUser();
    username_->setText(user ? user->username.value_or(QString()) : QString());
    name_->setText(user ? user->name.value_or(QString()) : QString());
    // The time uses the user's date format. A missing time leaves the field empty.
    time_->setText(user && user->createTime ? UserDateFormat::format(*user->createTime)
                                            : QString());
}
