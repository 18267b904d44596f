/*
 * Shows the account form and stores what it accepts. The form type and the optional account, set
 * before the first show, decide the mode. viewDidAppear fills the fields once, and save hands off
 * to addUser or updateUser. Each of those runs AccountFormRules' checks, hashes the password,
 * writes through the database and then writes the audit entry. Adding is asynchronous and guarded
 * by saving_ against repeated presses, while editing uses the write's result at once. A stored
 * first administrator leads to a restart; any other save shows an alert and closes the form when
 * it is dismissed.
 */
#include "controller/fda/AdminInitController.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "base/NotificationCenter.h"
#include "base/StringHelper.h"
#include "controller/fda/ComplianceSettings.h"
#include "controller/fda/ProgramLifecycle.h"
#include "controller/fda/SessionGuard.h"
#include "model/Database.h"
#include "until/audit/Constants.h"
#include "until/audit/PasswordHasher.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {
// Each field carries an object name; a secret field hides what is typed.
QLineEdit* field(QWidget* parent, const char* objectName, bool secret = false) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(objectName));
    if (secret) edit->setEchoMode(QLineEdit::Password);
    edit->setMinimumWidth(220);
    return edit;
}
}  // namespace

AdminInitController::AdminInitController(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AdminInitWindow"));
    username_ = field(this, "username");
    // A new user name is refused beyond 12 characters: the field takes no more as it is typed.
    username_->setMaxLength(kMaxUserNameLength);
    name_ = field(this, "name");
    password_ = field(this, "password", true);
    passwordconfirm_ = field(this, "passwordconfirm", true);
    position_ = field(this, "position");
    saveBtn_ = new QPushButton(QString::fromUtf8(translatable("保存")), this);
    saveBtn_->setObjectName(QStringLiteral("saveBtn"));
    closeBtn_ = new QPushButton(QString::fromUtf8(translatable("取消")), this);
    closeBtn_->setObjectName(QStringLiteral("closeBtn"));
    // Neither button becomes the default on focus, so only saveBtn_ answers Enter.
    saveBtn_->setAutoDefault(false);
    closeBtn_->setAutoDefault(false);
    // Enter in any field saves, as the form's one action.
    saveBtn_->setDefault(true);

    auto* form = new QFormLayout;
    form->addRow(new QLabel(QString::fromUtf8(translatable("用户名")), this), username_);
    form->addRow(new QLabel(QString::fromUtf8(translatable("姓名")), this), name_);
    form->addRow(new QLabel(QString::fromUtf8(translatable("密码")), this), password_);
    form->addRow(new QLabel(QString::fromUtf8(translatable("密码确认")), this), passwordconfirm_);
    form->addRow(new QLabel(QString::fromUtf8(translatable("职位")), this), position_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(closeBtn_);
    buttons->addWidget(saveBtn_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // The dialog keeps the size of its contents and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(saveBtn_, &QPushButton::clicked, this, &AdminInitController::save);
    connect(closeBtn_, &QPushButton::clicked, this, &AdminInitController::close);

    ViewControllerHelper::localized(this);
}

void AdminInitController::setUser(std::optional<SystemUser> user) {
    user_ = std::move(user);
    // Clearing the account leaves type_ as it was.
    if (user_) type_ = user_->type;
}

// The texts as typed; only addUser trims, and only the user name.
AccountFormInput AdminInitController::input() const {
    return {username_->text(), name_->text(), password_->text(), passwordconfirm_->text(),
            position_->text()};
}

void AdminInitController::showEvent(QShowEvent* event) {
    // Fields are filled on the first show only, so hiding and showing the form again keeps what
    // was typed.
    if (!filled_) {
        filled_ = true;
        viewDidAppear();
    }
    QDialog::showEvent(event);
}

void AdminInitController::viewDidAppear() {
    setWindowTitle(localizedString(AccountFormRules::windowTitle(type_, user_.has_value())));
    // A new account starts with the configured default password in both fields, so the pair check
    // passes unless the user changes one of them.
    if (!user_) {
        const QString initial = ComplianceSettings::defaultPassword();
        password_->setText(initial);
        passwordconfirm_->setText(initial);
        return;
    }
    // An account is shown whole, whatever its name's length; the field is not edited then.
    username_->setMaxLength(32767);
    username_->setText(user_->username.value_or(QString()));
    username_->setEnabled(false);
    name_->setText(user_->name.value_or(QString()));
    name_->setEnabled(false);
    // Empty password fields keep the stored password unless the user types a new one.
    password_->clear();
    passwordconfirm_->clear();
    position_->setText(user_->position.value_or(QString()));
}

void AdminInitController::alert(const QString& untranslated) {
    ViewControllerHelper::showAlert(this, localizedString("提示"), localizedString(untranslated));
}

void AdminInitController::save() {
    if (saving_) return;  // a second press while the new account is being stored
    // An account set through setUser means an edit, whatever type_ says.
    if (user_) {
        updateUser();
    } else {
        addUser();
    }
}

void AdminInitController::close() {
    QDialog::close();
}

void AdminInitController::addUser() {
    // The first administrator is made before anybody can log in; any other account only by an
    // administrator who is one still.
    if (type_ != 0 && !SessionGuard::checkAdminister(this)) return;
    AccountFormInput in = input();
    // Trimmed before every check and before storing, so " alice01 " is checked and stored as
    // "alice01".
    in.username = in.username.trimmed();
    if (AccountFormRules::isReservedName(in.username)) {
        alert(QString::fromUtf8(AccountFormRules::kReservedNameMessage));
        return;
    }
    // An empty name skips the lookup; checkNewAccount then reports the empty name first.
    const bool exists = !in.username.isEmpty() &&
                        AccountFormRules::usernameTaken(
                            in.username, Database::sharedInstance().fetchAll<SystemUser>());
    if (const auto failure = AccountFormRules::checkNewAccount(in, exists)) {
        alert(*failure);
        return;
    }
    const QString hashed = PasswordHasher::hash(in.password);
    // An empty hash counts as a failed hash, and nothing is stored.
    if (hashed.isEmpty()) {
        alert(QString::fromUtf8(translatable("保存失败")));
        return;
    }
    const SystemUser account =
        AccountFormRules::newAccount(in, type_, hashed, QDateTime::currentDateTimeUtc());
    // Copied so that the completion does not read the form, which may be gone by then.
    const int formType = type_;
    // Set in the save when another window stored the same user name in the meantime.
    auto taken = std::make_shared<bool>(false);
    saving_ = true;
    QPointer<AdminInitController> self(this);
    Database::sharedInstance().save(
        [account, taken](WriteContext& context) {
            // This exact-name lookup runs inside the write, after the form's own check; returning
            // false stores nothing.
            if (context.findFirst<SystemUser>(QStringLiteral("username"), *account.username)) {
                *taken = true;
                return false;
            }
            return context.insert(account).has_value();
        },
        [self, taken, formType, username = *account.username](bool saved) {
            // The audit entry is written whenever the account was stored, even if the form has
            // closed since; for type 0 the entry's user is "System".
            if (saved) {
                const std::optional<SystemUser> current = Constants::getInstance().currentUser();
                const AuditRecord audit = AccountFormRules::addedAudit(
                    formType, username,
                    current ? current->username.value_or(QString()) : QString());
                if (formType == 0) {
                    Constants::addLog(audit.username, audit.opttype, audit.type, audit.detail);
                } else {
                    Constants::addLog(audit.opttype, audit.type, audit.detail);
                }
            }
            // saving_ is reset only on a form that still exists.
            if (!self) return;
            self->saving_ = false;
            if (saved) {
                self->addUserSuccess();
            } else {
                // Never report an account as created that was not stored.
                self->alert(*taken ? QString::fromUtf8(translatable("该用户名已经存在"))
                                   : QString::fromUtf8(translatable("保存失败")));
            }
        });
}

void AdminInitController::addUserSuccess() {
    // A first administrator leads to a restart instead of the success alert, the notification and
    // the signal.
    if (type_ == 0) {
        restart();
        return;
    }
    QPointer<AdminInitController> self(this);
    ViewControllerHelper::showAlert(this, localizedString("提示"), localizedString("添加用户成功"),
                                    [self](int) {
                                        if (self) self->close();
                                    });
    // Account tables that called reloadWhenAccountsAdded reload on this notification.
    NotificationCenter::defaultCenter().post(QString::fromLatin1(NotificationName::UserAdded));
    // Emitted only while the form still exists.
    if (self) emit self->userAdded();
}

void AdminInitController::restart() {
    // The program restarts only once the alert is dismissed.
    ViewControllerHelper::showAlert(this, localizedString("提示"),
                                    localizedString("管理员初始化成功"),
                                    [](int) { ProgramLifecycle::restart(); });
}

void AdminInitController::updateUser() {
    const AccountFormInput in = input();
    // The form checks and the hashing run before the administrator check, so a form error is shown
    // without that check.
    if (const auto failure = AccountFormRules::checkEditedAccount(in)) {
        alert(*failure);
        return;
    }
    std::optional<QString> hashed;
    if (!in.password.isEmpty()) {
        hashed = PasswordHasher::hash(in.password);
        if (hashed->isEmpty()) {
            alert(QString::fromUtf8(translatable("保存失败")));
            return;
        }
    }
    if (!SessionGuard::checkAdminister(this)) return;
    // The account is looked up by the name it was opened with, not by the disabled field's text.
    const QString username = user_->username.value_or(QString());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The write's result is read at once, so the edit sets no saving_ guard.
    const bool saved =
        Database::sharedInstance().saveAndWait([username, in, hashed, now](WriteContext& context) {
            const std::optional<SystemUser> stored =
                context.findFirst<SystemUser>(QStringLiteral("username"), username);
            // An account removed since the form opened makes the write fail, and the save failure
            // message is shown.
            if (!stored) return false;
            return context.update(AccountFormRules::editedAccount(*stored, in, hashed, now));
        });
    if (!saved) {
        alert(QString::fromUtf8(translatable("保存失败")));
        return;
    }
    const std::optional<SystemUser> current = Constants::getInstance().currentUser();
    const AuditRecord audit = AccountFormRules::editedAudit(
        username, current ? current->username.value_or(QString()) : QString());
    // The audit entry is written only after the update was stored.
    Constants::addLog(audit.opttype, audit.type, audit.detail);
    QPointer<AdminInitController> self(this);
    ViewControllerHelper::showAlert(this, localizedString("提示"), localizedString("修改用户成功"),
                                    [self](int) {
                                        if (self) self->close();
                                    });
}
