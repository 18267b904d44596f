/*
 * Builds the password change form and stores a new password for the logged-in account or for a
 * named one. save reads the account, lets PasswordChangeRules judge the three fields against its
 * stored password, hashes the new one and writes it through an asynchronous database save. The
 * completion refreshes the cached current user, emits passwordChanged, logs the change and posts
 * UpdatePassFinish. saving_ blocks a second save until that completion runs, and changed_ is what
 * lets cancel and the enclosing window close in forced mode.
 */
#include "controller/fda/UpdatePassController.h"

#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/NotificationCenter.h"
#include "base/StringHelper.h"
#include "controller/fda/PasswordChangeRules.h"
#include "model/Database.h"
#include "until/audit/Constants.h"
#include "until/audit/PasswordHasher.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {
// Operation and log type codes passed to Constants::addLog for the success entry.
constexpr int kOptChangePassword = 6;
constexpr int kLogTypeUser = 0;

// Masked input field, findable by its object name in the widget tree.
QLineEdit* secretField(QWidget* parent, const char* objectName) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(objectName));
    edit->setEchoMode(QLineEdit::Password);
    edit->setMinimumWidth(220);
    return edit;
}
}  // namespace

UpdatePassController::UpdatePassController(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("UpdatePassController"));
    setWindowTitle(QString::fromUtf8(translatable("修改密码")));
    password1_ = secretField(this, "password1");
    password2_ = secretField(this, "password2");
    password3_ = secretField(this, "password3");
    saveBtn_ = new QPushButton(QString::fromUtf8(translatable("保存")), this);
    saveBtn_->setObjectName(QStringLiteral("saveBtn"));
    cancelBtn_ = new QPushButton(QString::fromUtf8(translatable("取消")), this);
    cancelBtn_->setObjectName(QStringLiteral("cancelBtn"));
    // Neither button becomes default through focus. Only Save is made default below, so Return
    // never triggers Cancel.
    saveBtn_->setAutoDefault(false);
    cancelBtn_->setAutoDefault(false);
    // Return saves: Save is the window's default button. In a field with an empty one after
    // it, Return goes on to that field first (eventFilter), so a half-filled form is not refused.
    saveBtn_->setDefault(true);
    // The filter sees Return in each field before it reaches the default-button handling.
    for (QLineEdit* field : {password1_, password2_, password3_}) field->installEventFilter(this);

    auto* form = new QFormLayout;
    form->addRow(new QLabel(QString::fromUtf8(translatable("原密码")), this), password1_);
    form->addRow(new QLabel(QString::fromUtf8(translatable("新密码")), this), password2_);
    form->addRow(new QLabel(QString::fromUtf8(translatable("新密码确认")), this), password3_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancelBtn_);
    buttons->addWidget(saveBtn_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch();
    layout->addLayout(buttons);

    connect(saveBtn_, &QPushButton::clicked, this, &UpdatePassController::save);
    connect(cancelBtn_, &QPushButton::clicked, this, &UpdatePassController::cancel);
    ViewControllerHelper::localizedSubView(this);
}

std::optional<SystemUser> UpdatePassController::account() const {
    // With no account name set, the account is the logged-in user cached by Constants. Otherwise
    // it is looked up by user name in the database, and a missing record makes save do nothing.
    if (accountName_.isEmpty()) return Constants::getInstance().currentUser();
    return Database::sharedInstance().findFirst<SystemUser>(QStringLiteral("username"),
                                                            accountName_);
}

void UpdatePassController::save() {
    // Ignores a second click or Return while the asynchronous save is still pending.
    if (saving_) return;
    const std::optional<SystemUser> current = account();
    if (!current) return;  // nobody to change the password of
    const QString oldPassword = password1_->text();
    const QString newPassword = password2_->text();
    const QString confirmation = password3_->text();
    // check returns a message key on failure, or nothing when the change is allowed. It compares
    // against the stored password, or an empty string when none is stored.
    if (const auto failure = PasswordChangeRules::check(oldPassword, newPassword, confirmation,
                                                        current->password.value_or(QString()))) {
        ViewControllerHelper::showAlert(this, localizedString("提示"), localizedString(*failure));
        return;
    }
    const QString hashed = PasswordHasher::hash(newPassword);
    // An empty hash counts as a failure, so nothing is written.
    if (hashed.isEmpty()) {
        ViewControllerHelper::showAlert(this, localizedString("提示"), localizedString("保存失败"));
        return;
    }
    const QString username = current->username.value_or(QString());
    // One timestamp is shared by the stored record and the cached current user, so both show the
    // same change time.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    saving_ = true;
    // The window may be deleted before the completion runs. The guarded pointer is then null, and
    // every use below checks it.
    QPointer<UpdatePassController> self(this);
    Database::sharedInstance().save(
        [username, hashed, now](WriteContext& context) {
            // The record is read again inside the write, so the update starts from the stored row.
            // A user removed in the meantime makes the save fail. initFlag 1 is the opposite of
            // the reset's 0, which forces a new choice at login.
            std::optional<SystemUser> stored =
                context.findFirst<SystemUser>(QStringLiteral("username"), username);
            if (!stored) return false;
            stored->password = hashed;
            stored->initFlag = 1;
            stored->updatePassTime = now;
            return context.update(*stored);
        },
        [self, username, hashed, now](bool saved) {
            // Cleared first, so a failed save can be tried again.
            if (self) self->saving_ = false;
            if (!saved) {
                // The old password still holds: never tell the user otherwise.
                if (self) {
                    ViewControllerHelper::showAlert(self, localizedString("提示"),
                                                    localizedString("保存失败"));
                }
                return;
            }
            // The cached login is refreshed only for the same account, so changing a signer's
            // password (accountName_ set) leaves the logged-in user's cache untouched.
            std::optional<SystemUser> current = Constants::getInstance().currentUser();
            if (current && current->username == username) {
                current->password = hashed;
                current->initFlag = 1;
                current->updatePassTime = now;
                Constants::getInstance().setCurrentUser(current);
            }
            if (self) {
                // Set before the success alert, so cancel and the window's close checks already
                // allow leaving while the alert is shown.
                self->changed_ = true;
                emit self->passwordChanged(username);
            }
            // The log entry is written even when the window is already gone.
            Constants::addLog(
                username, kOptChangePassword, kLogTypeUser,
                StringHelper::format(localizedString("用户%@修改密码成功"), {username}));
            // Without a window there is nothing to alert or close, so the finish notification is
            // posted at once. Otherwise it is posted only after the user dismisses the success
            // alert.
            if (!self) {
                NotificationCenter::defaultCenter().post(
                    QString::fromLatin1(NotificationName::UpdatePassFinish));
                return;
            }
            ViewControllerHelper::showAlert(
                self, localizedString("提示"), localizedString("密码修改成功"), [self](int) {
                    // finish empties the fields and closes the window.
                    if (self) self->finish();
                    NotificationCenter::defaultCenter().post(
                        QString::fromLatin1(NotificationName::UpdatePassFinish));
                });
        });
}

// Return in a field moves focus to the first empty field below it instead of saving. For example,
// Return in password1 with password2 empty focuses password2. In password3, or with every later
// field filled, the key goes on to Save.
bool UpdatePassController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return QWidget::eventFilter(watched, event);
    bool after = false;
    for (QLineEdit* field : {password1_, password2_, password3_}) {
        if (after && field->text().isEmpty()) {
            field->setFocus(Qt::TabFocusReason);
            return true;
        }
        // after turns true at the watched field, so only the fields below it are checked.
        after = after || field == watched;
    }
    return QWidget::eventFilter(watched, event);  // on to the default button: Save
}

void UpdatePassController::finish() {
    password1_->clear();
    password2_->clear();
    password3_->clear();
    // Closes the top-level window that holds this form. Because changed_ is already set, a forced
    // UserInfoWindow accepts the close.
    window()->close();
}

void UpdatePassController::cancel() {
    // In forced mode the window stays open until the password has been changed here, and the alert
    // says why.
    if (isForced() && !changed_) {
        ViewControllerHelper::showAlert(this, localizedString("提示"),
                                        localizedString("您必须修改密码才能继续使用"));
        return;
    }
    window()->close();
}
