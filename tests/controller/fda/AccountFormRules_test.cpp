/*
 * Tests of the account form rules: which check on a new or edited account's input fails first and
 * with what message, the SystemUser records built from that input for each mode, the audit records
 * and window titles, the default password setting, and when a user name counts as taken or
 * reserved. The table-driven tests change one input per row and expect the message of the earliest
 * failing check, so each row also pins down where its check sits in the order.
 */
#include "controller/fda/AccountFormRules.h"

#include <gtest/gtest.h>

namespace {
// Turns UTF-8 literals into QString, so the Chinese messages and emoji in the tables compare
// against what the rules return.
QString u(const char* text) {
    return QString::fromUtf8(text);
}

// Passes every new-account check: a 9-unit user name within the 6 to 12 limit, a password and
// confirmation that are equal and six long, and a name and position that are filled.
AccountFormInput valid() {
    return {u("operator1"), u("王小明"), u("480913"), u("480913"), u("QA")};
}
}  // namespace

// Each row breaks the input in one or more ways; the first failing check in the form's order
// is the one reported.
TEST(AccountFormRules, NewAccountChecksInOrder) {
    const struct {
        const char* label;
        // A captureless lambda, converted to this pointer, that turns the valid input into the
        // row's broken one.
        void (*change)(AccountFormInput&);
        // Passed to checkNewAccount as whether the user name already exists; the "taken, also too
        // short" row shows that a taken name is reported before its length.
        bool exists;
        const char* expected;  // nullptr: accepted
    } cases[] = {
        {"valid", [](AccountFormInput&) {}, false, nullptr},
        {"empty user name", [](AccountFormInput& i) { i.username.clear(); }, false, "请输入用户名"},
        {"taken, also too short", [](AccountFormInput& i) { i.username = u("adm"); }, true,
         "该用户名已经存在"},
        {"5 characters", [](AccountFormInput& i) { i.username = u("abcde"); }, false,
         "用户名长度不能小于6位"},
        {"6 characters", [](AccountFormInput& i) { i.username = u("abcdef"); }, false, nullptr},
        {"12 characters", [](AccountFormInput& i) { i.username = u("abcdefghijkl"); }, false,
         nullptr},
        {"13 characters", [](AccountFormInput& i) { i.username = u("abcdefghijklm"); }, false,
         "用户名长度不能大于12位"},
        // Lengths are UTF-16 units: three emoji are six units, six Chinese characters six.
        {"3 emoji = 6 units", [](AccountFormInput& i) { i.username = u("😀😀😀"); }, false, nullptr},
        {"7 emoji = 14 units", [](AccountFormInput& i) { i.username = u("😀😀😀😀😀😀😀"); }, false,
         "用户名长度不能大于12位"},
        {"blanks count", [](AccountFormInput& i) { i.username = u("  ab  "); }, false, nullptr},
        {"empty name, short password",
         [](AccountFormInput& i) {
             // Two faults in one row: the name check comes before the password length, so only the
             // missing name is reported.
             i.name.clear();
             i.password = u("1");
         },
         false, "请输入姓名"},
        {"empty password", [](AccountFormInput& i) { i.password.clear(); }, false, "请输入密码"},
        {"5-character password", [](AccountFormInput& i) { i.password = u("12345"); }, false,
         "密码长度不能小于6位"},
        {"empty confirmation", [](AccountFormInput& i) { i.passwordconfirm.clear(); }, false,
         "请输入密码确认"},
        {"short confirmation", [](AccountFormInput& i) { i.passwordconfirm = u("48091"); }, false,
         "密码确认长度不能小于6位"},
        {"6 and 6 different", [](AccountFormInput& i) { i.passwordconfirm = u("480914"); }, false,
         "两次输入密码不一致"},
        {"empty position", [](AccountFormInput& i) { i.position.clear(); }, false, "请输入职位"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        AccountFormInput in = valid();
        c.change(in);
        const auto failure = AccountFormRules::checkNewAccount(in, c.exists);
        if (c.expected) {
            ASSERT_TRUE(failure.has_value());
            EXPECT_EQ(*failure, u(c.expected));
        } else {
            // gtest evaluates the streamed text only when the assertion fails, and only then does
            // failure hold a value to dereference.
            EXPECT_FALSE(failure.has_value()) << failure->toStdString();
        }
    }
}

// On edit, both password fields empty keeps the stored password; if only one is filled, the error
// names the empty one, and the name is checked before any password rule.
TEST(AccountFormRules, EditChecksInOrder) {
    const struct {
        const char* label;
        const char* password;
        const char* confirm;
        const char* name;
        const char* position;
        const char* expected;
    } cases[] = {
        {"both password fields empty keep the password", "", "", "王小明", "QA", nullptr},
        {"new password", "abcdef", "abcdef", "王小明", "QA", nullptr},
        {"only the confirmation filled", "", "abcdef", "王小明", "QA", "请输入密码"},
        {"only the password filled", "abcdef", "", "王小明", "QA", "请输入密码确认"},
        {"short password", "abc", "abc", "王小明", "QA", "密码长度不能小于6位"},
        {"different", "abcdef", "abcdeg", "王小明", "QA", "两次输入密码不一致"},
        {"name first", "abc", "", "", "", "请输入姓名"},
        {"position last", "", "", "王小明", "", "请输入职位"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The user name is fixed because checkEditedAccount takes no existence flag and runs no
        // user-name checks.
        const AccountFormInput in{u("operator1"), u(c.name), u(c.password), u(c.confirm),
                                  u(c.position)};
        const auto failure = AccountFormRules::checkEditedAccount(in);
        if (c.expected) {
            ASSERT_TRUE(failure.has_value());
            EXPECT_EQ(*failure, u(c.expected));
        } else {
            EXPECT_FALSE(failure.has_value()) << failure->toStdString();
        }
    }
}

TEST(AccountFormRules, NewAccountValuesPerMode) {
    const QDateTime now(QDate(2025, 5, 6), QTime(7, 8, 9), Qt::UTC);
    AccountFormInput in = valid();
    in.username = u(" op 1 ");  // kept as typed
    // Mode 0 builds an administrator with authority 31; the hash argument is stored as given in
    // the password field.
    const SystemUser admin = AccountFormRules::newAccount(in, 0, u("$argon2id$h"), now);
    EXPECT_EQ(admin.type, 0);
    EXPECT_EQ(admin.authority, 31);
    EXPECT_EQ(admin.initFlag, 0);  // the first login demands a new password
    EXPECT_EQ(admin.status, 0);
    EXPECT_EQ(admin.username, u(" op 1 "));
    EXPECT_EQ(admin.name, u("王小明"));
    EXPECT_EQ(admin.position, u("QA"));
    EXPECT_EQ(admin.password, u("$argon2id$h"));
    EXPECT_EQ(admin.createTime, now);
    // A new account has no password-change time yet.
    EXPECT_FALSE(admin.updatePassTime.has_value());

    const SystemUser user = AccountFormRules::newAccount(in, 1, u("$argon2id$h"), now);
    EXPECT_EQ(user.type, 1);
    EXPECT_EQ(user.authority, 0);  // no rights until the rights editor grants them
    EXPECT_EQ(user.initFlag, 0);
}

TEST(AccountFormRules, EditKeepsWhatTheFormDoesNotOwn) {
    SystemUser stored;
    stored.rowId = 9;
    stored.username = u("operator1");
    stored.name = u("Old");
    stored.position = u("Old");
    stored.password = u("oldhash");
    stored.type = 1;
    stored.status = 1;
    stored.authority = 5;
    stored.initFlag = 1;
    stored.updatePassTime = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    stored.createTime = QDateTime(QDate(2023, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime now(QDate(2025, 5, 6), QTime(7, 8, 9), Qt::UTC);
    const AccountFormInput in{u("ignored"), u("New"), u(""), u(""), u("Lead")};

    // With no new hash, everything the form does not own is copied from stored: rowId, type,
    // status, authority, initFlag, updatePassTime, the password, and the user name, whatever the
    // input holds.
    SystemUser kept = AccountFormRules::editedAccount(stored, in, std::nullopt, now);
    SystemUser expected = stored;
    expected.name = u("New");
    expected.position = u("Lead");
    expected.createTime = now;  // an edit stamps the account with its time
    EXPECT_EQ(kept, expected);

    // A new hash replaces the password and resets initFlag to 0, even though the stored value was
    // 1.
    const SystemUser changed = AccountFormRules::editedAccount(stored, in, u("newhash"), now);
    expected.password = u("newhash");
    expected.initFlag = 0;  // a password the administrator chose must be changed at next use
    EXPECT_EQ(changed, expected);
}

TEST(AccountFormRules, AuditAndTitles) {
    // An empty operator is recorded as "System"; the action code is 2 for an added account and 3
    // for an edited one.
    EXPECT_EQ(AccountFormRules::addedAudit(0, u("admin01"), u("")),
              (AuditRecord{u("System"), 2, 0, u("添加管理员admin01成功")}));
    EXPECT_EQ(AccountFormRules::addedAudit(1, u("operator1"), u("admin01")),
              (AuditRecord{u("admin01"), 2, 0, u("添加用户operator1成功")}));
    EXPECT_EQ(AccountFormRules::editedAudit(u("operator1"), u("admin01")),
              (AuditRecord{u("admin01"), 3, 0, u("修改用户operator1成功")}));
    // When editing, the title ignores the mode; otherwise mode 0 is the initial administrator and
    // mode 1 is an added user.
    EXPECT_EQ(AccountFormRules::windowTitle(0, false), u("初始化管理员"));
    EXPECT_EQ(AccountFormRules::windowTitle(1, false), u("添加用户"));
    EXPECT_EQ(AccountFormRules::windowTitle(0, true), u("修改用户"));
    EXPECT_EQ(AccountFormRules::windowTitle(1, true), u("修改用户"));
}

TEST(AccountFormRules, DefaultPasswordIsASettingWithTheUsualDefault) {
    // A null setting and an empty one both fall back to the same default password.
    EXPECT_EQ(ComplianceSettings::defaultPassword(QVariant()), u("480913"));
    EXPECT_EQ(ComplianceSettings::defaultPassword(QVariant(u(""))), u("480913"));
    EXPECT_EQ(ComplianceSettings::defaultPassword(QVariant(u("Start#2025"))), u("Start#2025"));
}

// Names compare case-insensitively with surrounding blanks and tabs ignored, but inner blanks
// count; "System" is taken even though no account has that name.
TEST(AccountFormRules, NamesDifferingOnlyByCaseOrBlanksAndSystemAreTaken) {
    SystemUser existing;
    existing.username = u("operator1");
    const QList<SystemUser> accounts{existing};
    const struct {
        const char* name;
        bool taken;
    } cases[] = {
        {"operator1", true}, {"Operator1", true}, {" operator1 ", true}, {"OPERATOR1\t", true},
        {"System", true},    {"system", true},    {"operator2", false},  {"oper ator1", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AccountFormRules::usernameTaken(u(c.name), accounts), c.taken) << c.name;
    }
    // The form says why "System" is refused: it is reserved, not an existing account.
    EXPECT_TRUE(AccountFormRules::isReservedName(u(" SYSTEM ")));
    // Blanks around the name are trimmed, but a longer word that only starts with the reserved
    // name is not reserved.
    EXPECT_FALSE(AccountFormRules::isReservedName(u("Systems")));
}
