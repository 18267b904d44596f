#include "controller/fda/LoginController.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "base/NotificationCenter.h"
#include "base/StringHelper.h"
#include "controller/fda/ComplianceSettings.h"
#include "controller/fda/LoginRules.h"
#include "controller/fda/ProgramLifecycle.h"
#include "model/Database.h"
#include "until/audit/AuditTrail.h"
#include "until/audit/Constants.h"
#include "until/audit/PasswordHasher.h"
#include "until/mail/MailSending.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {
Q_LOGGING_CATEGORY(lcLogin, "quillmere.login")
bool gAdministratorRequired = false;
}  // namespace

void LoginController::setAdministratorRequired(bool required) {
    gAdministratorRequired = required;
}

bool LoginController::administratorRequired() {
    return gAdministratorRequired;
}

LoginController::LoginController(QWidget* parent)
    : QDialog(parent), mailSender_(MailSending::defaultSender()) {
    setObjectName(QStringLiteral("LoginWindow"));
    setWindowTitle(QString::fromUtf8(translatable("登录")));
    // A plain titled window: no close, minimise or maximise control, no resizing.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    username_ = new QComboBox(this);
    username_->setObjectName(QStringLiteral("username"));
    username_->setEditable(true);
    // User names are compared exactly: no case-blind completion or matching may rewrite what
    // was typed, and typing a name must not add it to the list.
    username_->setCompleter(nullptr);
    username_->setInsertPolicy(QComboBox::NoInsert);
    username_->setMinimumWidth(220);
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("password"));
    password_->setEchoMode(QLineEdit::Password);

    loginBtn_ = new QPushButton(QString::fromUtf8(translatable("登录")), this);
    loginBtn_->setObjectName(QStringLiteral("loginBtn"));
    exitBtn_ = new QPushButton(QString::fromUtf8(translatable("退出")), this);
    exitBtn_->setObjectName(QStringLiteral("exitBtn"));
    // Enter is handled by the fields themselves; it must never press a button of the dialog
    // (the exit button least of all, and the login button not after the attempts ran out).
    for (QPushButton* button : {loginBtn_, exitBtn_}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    auto* form = new QFormLayout;
    form->addRow(new QLabel(QString::fromUtf8(translatable("用户名")), this), username_);
    form->addRow(new QLabel(QString::fromUtf8(translatable("密码")), this), password_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(exitBtn_);
    buttons->addWidget(loginBtn_);
    notice_ = new QLabel(this);
    notice_->setObjectName(QStringLiteral("notice"));
    notice_->setWordWrap(true);
    notice_->setStyleSheet(
        QStringLiteral("QLabel { color: white; background: #c0392b; padding: 6px; }"));
    notice_->setText(
        localizedString("合规模式在程序外被关闭,已恢复。请管理员登录,并在审计追踪中查看此记录。"));
    notice_->setVisible(gAdministratorRequired);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(notice_);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(loginBtn_, &QPushButton::clicked, this, &LoginController::login);
    connect(exitBtn_, &QPushButton::clicked, this, &LoginController::exit);
    connect(username_->lineEdit(), &QLineEdit::returnPressed, this,
            &LoginController::onEnterInName);
    connect(password_, &QLineEdit::returnPressed, this, &LoginController::onEnterInPassword);

    ViewControllerHelper::localized(this);

    for (const SystemUser& user : Database::sharedInstance().fetchAll<SystemUser>())
        username_->addItem(user.username.value_or(QString()));
    loginCount_ = ComplianceSettings::tryLoginCount();
    const QVariant last = ComplianceSettings::lastUsername();
    username_->setEditText(last.isValid() ? last.toString() : QString());
    if (!username_->currentText().isEmpty()) password_->setFocus();
}

LoginController::~LoginController() = default;

void LoginController::setMailSender(std::shared_ptr<MailSending> sender) {
    mailSender_ = std::move(sender);
}

void LoginController::showEvent(QShowEvent* event) {
    ViewControllerHelper::localized(this);
    QDialog::showEvent(event);
}

void LoginController::closeEvent(QCloseEvent* event) {
    if (mayClose_) {
        QDialog::closeEvent(event);
    } else {
        event->ignore();
    }
}

void LoginController::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void LoginController::reject() {
    if (mayClose_) QDialog::reject();
}

void LoginController::onEnterInName() {
    if (loginCount_ > 0) password_->setFocus();
}

void LoginController::onEnterInPassword() {
    if (loginCount_ > 0) login();
}

void LoginController::login() {
    using Outcome = LoginAttemptResult::Outcome;
    const QString name = username_->currentText();
    const QString password = password_->text();
    std::optional<SystemUser> account;
    if (!name.isEmpty() && !password.isEmpty())
        account =
            Database::sharedInstance().findFirst<SystemUser>(QStringLiteral("username"), name);

    LoginPolicy policy;
    policy.limit = ComplianceSettings::tryLoginCount();
    policy.now = clock()();
    const LoginAttemptResult result =
        LoginRules::attempt(loginCount_, name, password, account, policy);
    loginCount_ = result.loginCount;
    if (result.accountUpdate) storeFailureState(*result.accountUpdate);

    if (result.outcome != Outcome::Success) {
        // The failed attempt and the lock or delay it caused are recorded first, so a refused
        // lockout mail is recorded after what it was about. The mail goes out before the alert,
        // which does not wait.
        if (result.audit)
            Constants::addLog(result.audit->username, result.audit->opttype, result.audit->type,
                              result.audit->detail);
        for (const AuditRecord& extra : result.extraAudits)
            Constants::addLog(extra.username, extra.opttype, extra.type, extra.detail);
        if (result.sendLockMail) sendLockEmail(name, result.mailBody);
        ViewControllerHelper::showAlert(this, localizedString("提示"), result.message);
        setLoginEnable();
        return;
    }

    SystemUser user = *account;
    if (gAdministratorRequired && user.type != 0) {
        // Counted like any attempt: the window's count already went down.
        ViewControllerHelper::showAlert(this, localizedString("提示"),
                                        localizedString("合规模式在程序外被关闭,须由管理员登录"));
        setLoginEnable();
        Constants::addLog(QStringLiteral("System"), 7, 0,
                          StringHelper::format(localizedString("用户%@登录被拒绝:合规模式在程序外被"
                                                               "关闭,须由管理员登录"),
                                               {name}));
        return;
    }
    gAdministratorRequired = false;
    if (result.upgradePassword) {
        // The account still holds the unsalted digest of earlier versions: now that the password
        // is known to be right, replace it with a salted hash.
        const QString hashed = PasswordHasher::hash(password);
        if (!hashed.isEmpty()) {
            user.password = hashed;
            const QString username = *user.username;
            Database::sharedInstance().save([username, hashed](WriteContext& context) {
                std::optional<SystemUser> stored =
                    context.findFirst<SystemUser>(QStringLiteral("username"), username);
                if (!stored) return false;
                stored->password = hashed;
                return context.update(*stored);
            });
        }
    }
    Constants::getInstance().setCurrentUser(user);
    ComplianceSettings::setLastUsername(*user.username);
    Constants::addLog(result.audit->username, result.audit->opttype, result.audit->type,
                      result.audit->detail);
    NotificationCenter::defaultCenter().post(QString::fromLatin1(NotificationName::Login));
    mayClose_ = true;
    // The main window comes to the front before this window goes, so the program never is
    // without a window in between.
    emit loggedIn();
    accept();
}

namespace {
std::chrono::milliseconds& windowPause() {
    static std::chrono::milliseconds pause = std::chrono::seconds(5);
    return pause;
}
}  // namespace

void LoginController::setWindowPause(std::chrono::milliseconds first) {
    windowPause() = first;
}

void LoginController::setLoginEnable() {
    if (loginCount_ > 0) return;
    loginBtn_->setEnabled(false);
    // Failed passwords are counted per account in the store (an ordinary account locks, an
    // administrator waits); the window's own count only slows down guessing, so it comes back
    // after a pause rather than keeping everybody out for the rest of the run.
    const std::chrono::milliseconds longest = std::chrono::hours(1);
    std::chrono::milliseconds pause = windowPause();
    for (int i = 0; i < pauses_ && pause < longest; ++i) pause *= 2;
    ++pauses_;
    QTimer::singleShot(std::min(pause, longest), this, [this] {
        loginCount_ = ComplianceSettings::tryLoginCount();
        loginBtn_->setEnabled(true);
    });
}

void LoginController::storeFailureState(const SystemUser& update) {
    const QString username = update.username.value_or(QString());
    Database::sharedInstance().save([username, update](WriteContext& context) {
        std::optional<SystemUser> stored =
            context.findFirst<SystemUser>(QStringLiteral("username"), username);
        if (!stored) return false;
        stored->failedCount = update.failedCount;
        stored->delaySeconds = update.delaySeconds;
        stored->delayUntil = update.delayUntil;
        if (update.status == 1) stored->status = 1;  // never unlocks here
        return context.update(*stored);
    });
}

LoginController::Clock& LoginController::clock() {
    static Clock current = [] { return QDateTime::currentDateTimeUtc(); };
    return current;
}

void LoginController::setClock(Clock clock) {
    LoginController::clock() =
        clock ? std::move(clock) : [] { return QDateTime::currentDateTimeUtc(); };
}

void LoginController::sendLockEmail(const QString& typedName, const QString& body) {
    std::optional<MailMessage> mail = LoginRules::lockMail(
        ComplianceSettings::securityMail(), ComplianceSettings::securityPassword(), typedName);
    if (!mail) return;
    if (!body.isEmpty()) mail->body = body;
    // The trail's head as it stands, for the mailbox's reader to compare with the trail later.
    if (const QString head = AuditTrail::headLine(Database::sharedInstance()); !head.isEmpty())
        mail->body += QStringLiteral("\n") + head;
    if (!mailSender_) {
        qCWarning(lcLogin) << "no mail runner: the lockout mail was not sent";
        return;
    }
    // Blocks until the runner is done. A refused mail (no encryption offered, a certificate
    // that is not trusted, a wrong password) is recorded: nobody else learns of the lockout.
    const bool sent = mailSender_->send(*mail);
    qCInfo(lcLogin) << (sent ? "lockout mail sent" : "lockout mail not sent");
    if (!sent)
        Constants::addLog(
            QStringLiteral("System"), 1, 0,
            StringHelper::format(localizedString("锁定通知邮件未能发送到%@(服务器拒绝、未加密或证书"
                                                 "不受信任);请管理员检查安全邮箱设置"),
                                 {mail->recipient}));
}

void LoginController::exit() {
    Constants::addLog(QStringLiteral("System"), 8, 0, localizedString("退出系统"));
    ProgramLifecycle::quit();
}
