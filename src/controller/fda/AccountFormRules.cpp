/*
 * Validates the account form's texts and builds what it stores and audits. The check functions
 * return the first failing message as an untranslated text, or nullopt when all pass. newAccount
 * and editedAccount turn the input into a SystemUser, and addedAudit and editedAudit make the
 * trail entry for the save. Nothing here touches the store or a widget: the caller passes whether
 * a name is taken, the password hash and the time.
 */
#include "controller/fda/AccountFormRules.h"

#include "base/StringHelper.h"

namespace {
// Operation and log-type codes written into every AuditRecord made here; adding and editing an
// account share the log type.
constexpr int kOperationAddUser = 2;
constexpr int kOperationEditUser = 3;
constexpr int kLogTypeUser = 0;
// Inclusive bounds on QString::size(): a user name of 6 to 12 code units passes, and so does a
// password of 6 or more.
constexpr qsizetype kMinUsername = 6;
constexpr qsizetype kMaxUsername = 12;
constexpr qsizetype kMinPassword = 6;

// Turns a marked literal into a QString without translating it; translation happens where the form
// shows the text.
QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The password pair: both must be given, long enough and equal.
std::optional<QString> checkPasswords(const AccountFormInput& in) {
    // QString::size() counts UTF-16 code units.
    if (in.password.isEmpty()) return text(translatable("请输入密码"));
    if (in.password.size() < kMinPassword) return text(translatable("密码长度不能小于6位"));
    if (in.passwordconfirm.isEmpty()) return text(translatable("请输入密码确认"));
    if (in.passwordconfirm.size() < kMinPassword)
        return text(translatable("密码确认长度不能小于6位"));
    // Compared only after both lengths pass, so "abc" against "abd" reports the short password,
    // not the mismatch.
    if (in.password != in.passwordconfirm) return text(translatable("两次输入密码不一致"));
    return std::nullopt;
}
}  // namespace

std::optional<QString> AccountFormRules::checkNewAccount(const AccountFormInput& in,
                                                         bool usernameExists) {
    // The checks run in this order and stop at the first failure, so a stored three-letter name
    // reports that it exists, not that it is too short.
    if (in.username.isEmpty()) return text(translatable("请输入用户名"));
    if (usernameExists) return text(translatable("该用户名已经存在"));
    if (in.username.size() < kMinUsername) return text(translatable("用户名长度不能小于6位"));
    if (in.username.size() > kMaxUsername) return text(translatable("用户名长度不能大于12位"));
    if (in.name.isEmpty()) return text(translatable("请输入姓名"));
    if (auto failure = checkPasswords(in)) return failure;
    if (in.position.isEmpty()) return text(translatable("请输入职位"));
    return std::nullopt;
}

// For example, " system " trims to "system" and matches, while "System1" does not.
bool AccountFormRules::isReservedName(const QString& username) {
    return username.trimmed().compare(QLatin1String("System"), Qt::CaseInsensitive) == 0;
}

bool AccountFormRules::usernameTaken(const QString& username, const QList<SystemUser>& accounts) {
    // Names that only differ by case or blanks would pass for one another in the trail and at
    // the login; "System" is the name the program records its own entries under.
    if (isReservedName(username)) return true;
    const QString wanted = username.trimmed();
    // Accounts without a stored user name are skipped; both sides are trimmed and compared without
    // case, so " Alice01" is taken by a stored "alice01 ".
    for (const SystemUser& account : accounts) {
        if (account.username &&
            account.username->trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

std::optional<QString> AccountFormRules::checkEditedAccount(const AccountFormInput& in) {
    if (in.name.isEmpty()) return text(translatable("请输入姓名"));
    // Only both fields empty keeps the stored password; one filled field runs the whole pair
    // check, so "abcdef" with an empty confirmation fails with the confirmation message.
    const bool keepPassword = in.password.isEmpty() && in.passwordconfirm.isEmpty();
    if (!keepPassword) {
        if (auto failure = checkPasswords(in)) return failure;
    }
    if (in.position.isEmpty()) return text(translatable("请输入职位"));
    return std::nullopt;
}

SystemUser AccountFormRules::newAccount(const AccountFormInput& in, int formType,
                                        const QString& passwordHash, const QDateTime& now) {
    SystemUser user;
    user.username = in.username;
    user.name = in.name;
    user.position = in.position;
    user.createTime = now;
    user.password = passwordHash;
    user.type = static_cast<qint16>(formType);
    // Only form type 0 gets kAllRights; any other type keeps the authority a default SystemUser
    // holds.
    if (formType == 0) user.authority = kAllRights;
    return user;
}

// `stored` is taken by value and returned changed, so the caller's copy is untouched; user name,
// type and authority are never altered here.
SystemUser AccountFormRules::editedAccount(SystemUser stored, const AccountFormInput& in,
                                           const std::optional<QString>& passwordHash,
                                           const QDateTime& now) {
    stored.name = in.name;
    stored.position = in.position;
    // An edit stamps the account with the time of the edit.
    stored.createTime = now;
    if (passwordHash) {
        stored.password = *passwordHash;
        // A password somebody else chose is known to him: the owner must replace it.
        stored.initFlag = 0;
    }
    return stored;
}

AuditRecord AccountFormRules::addedAudit(int formType, const QString& newUsername,
                                         const QString& currentUsername) {
    // For form type 0, `currentUsername` is not used.
    if (formType == 0) {
        return {QStringLiteral("System"), kOperationAddUser, kLogTypeUser,
                LoginRules::fill(localizedString("添加管理员%@成功"), newUsername)};
    }
    return {currentUsername, kOperationAddUser, kLogTypeUser,
            LoginRules::fill(localizedString("添加用户%@成功"), newUsername)};
}

AuditRecord AccountFormRules::editedAudit(const QString& username, const QString& currentUsername) {
    return {currentUsername, kOperationEditUser, kLogTypeUser,
            LoginRules::fill(localizedString("修改用户%@成功"), username)};
}

QString AccountFormRules::windowTitle(int formType, bool editing) {
    // Editing decides the title whatever the form type.
    if (editing) return text(translatable("修改用户"));
    return formType == 0 ? text(translatable("初始化管理员")) : text(translatable("添加用户"));
}
