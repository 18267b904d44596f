/*
 * Tests the system-settings rules: the save and test-mail checks, the mail address pattern,
 * building test mails, storing and loading settings through QSettings, the date and time format
 * choices, access to the compliance settings and the choice of description resource by language.
 * mailbox fills sender and password so a case varies only host, port and recipients. Each
 * CheckCase pairs values with the expected first error message, and nullptr means no error. The
 * checks return only the first failure, so the cases make an earlier rule fail or pass on purpose
 * to pin down the order.
 */
#include "controller/common/settings/SystemSettingRules.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <limits>

#include "base/LocalizedStringManager.h"
#include "until/mail/MailSettings.h"

namespace {
// Builds QStrings from UTF-8 literals for the expected messages with non-ASCII text.
QString u(const char* text) {
    return QString::fromUtf8(text);
}

// Fixed sender address and password, so only host, port and recipients differ between cases.
SystemSettingValues mailbox(const char* smtp, const char* port, QStringList recipients) {
    SystemSettingValues values;
    values.mail.smtp = u(smtp);
    values.mail.port = u(port);
    values.mail.mail = "lab.qa@example.com";
    values.mail.emailList = std::move(recipients);
    values.password = "secret";
    return values;
}

struct CheckCase {
    const char* name;
    SystemSettingValues values;
    const char* message;  // nullptr: passes
};
}  // namespace

// The save checks only with an SMTP host, in the order port digits, port value, recipients.
TEST(SystemSettingRules, SaveChecksInOrderOnlyWithAnSmtpHost) {
    const QStringList one{"a@abc.com"};
    // "0000" is all digits and passes the first check, but its value is 0, so it gets the second
    // message; "abc" with no recipients fails on the port first.
    const CheckCase cases[] = {
        {"no host: anything goes", mailbox("", "x", {}), nullptr},
        {"letter in port", mailbox("smtp.x.com", "25a", one), "端口号只能输入数字"},
        {"empty port", mailbox("smtp.x.com", "", one), "端口号只能输入数字"},
        {"blank inside port", mailbox("smtp.x.com", " 25", one), "端口号只能输入数字"},
        {"signed port", mailbox("smtp.x.com", "-25", one), "端口号只能输入数字"},
        {"zero port", mailbox("smtp.x.com", "0", one), "请输入端口号"},
        {"zeros port", mailbox("smtp.x.com", "0000", one), "请输入端口号"},
        {"port before recipients", mailbox("smtp.x.com", "abc", {}), "端口号只能输入数字"},
        {"no recipients", mailbox("smtp.x.com", "25", {}), "请添加收件人邮箱"},
        {"leading zeros accepted", mailbox("smtp.x.com", "0025", one), nullptr},
    };
    for (const CheckCase& c : cases) {
        const auto error = SystemSettingRules::saveError(c.values);
        if (c.message) {
            EXPECT_EQ(error.value_or("<none>"), u(c.message)) << c.name;
        } else {
            EXPECT_FALSE(error.has_value()) << c.name << ": " << error->toStdString();
        }
    }
}

// Each case removes more than the field it names, so the expected message proves which check comes
// first: the no-password case also has no recipients but still gets the password error.
TEST(SystemSettingRules, TestMailChecksInOrder) {
    const QStringList one{"a@abc.com"};
    auto with = [&](auto change) {
        // The base has an empty port, which the save check would refuse, so a passing "ready" case
        // shows the port is not checked here.
        SystemSettingValues values = mailbox("smtp.x.com", "", one);
        change(values);
        return values;
    };
    const CheckCase cases[] = {
        {"everything missing", SystemSettingValues{}, "SMTP不能为空"},
        {"no sender", with([](auto& v) {
             v.mail.mail.clear();
             v.password.clear();
         }),
         "发件人邮箱不能为空"},
        {"bad sender", with([](auto& v) {
             v.mail.mail = "lab@x";
             v.password.clear();
         }),
         "发件人邮箱格式不正确"},
        {"no password", with([](auto& v) {
             v.password.clear();
             v.mail.emailList.clear();
         }),
         "密码不能为空"},
        {"no recipients", with([](auto& v) { v.mail.emailList.clear(); }), "请添加收件人"},
        // The test mail does not check the port: a wrong one shows as a failed send.
        {"ready", with([](auto&) {}), nullptr},
    };
    for (const CheckCase& c : cases) {
        const auto error = SystemSettingRules::testMailError(c.values);
        if (c.message) {
            EXPECT_EQ(error.value_or("<none>"), u(c.message)) << c.name;
        } else {
            EXPECT_FALSE(error.has_value()) << c.name;
        }
    }
}

TEST(SystemSettingRules, AddressPattern) {
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"lab.qa@example.com", true},
        {"first-last@mail.example-corp.de", true},
        {"a@abc", true},  // the pattern's last "." matches any character
        {"a@ab", false},  // needs three characters after "@"
        {"a@b.c", true},
        {"@abc.com", false},
        {"a..b@abc.com", false},
        {"a b@abc.com", false},
        {"a@abc.com ", false},  // matched as a whole
        {"a@ex_ample.com", false},
        {"", false},
        {"名字@abc.com", true},  // word characters of any script, as users type them
    };
    // isMailAddress matches the whole string, so a trailing blank fails.
    for (const auto& c : cases) {
        EXPECT_EQ(SystemSettingRules::isMailAddress(u(c.text)), c.ok) << c.text;
    }
}

// One mail per recipient in list order, with a duplicate-free list; the username is the sender
// address before "@", the port 0465 is sent as its value 465, and the subject comes from theme.
TEST(SystemSettingRules, TestMailsUseTheFieldsOnePerRecipientInOrder) {
    SystemSettingValues values = mailbox("smtp.x.com", "0465", {"b@abc.com", "a@abc.com"});
    values.mail.theme = u("测试");
    values.mail.ssl = true;
    const QList<MailMessage> mails = SystemSettingRules::testMails(values);
    ASSERT_EQ(mails.size(), 2);
    EXPECT_EQ(mails[0].recipient, "b@abc.com");
    EXPECT_EQ(mails[1].recipient, "a@abc.com");
    for (const MailMessage& mail : mails) {
        EXPECT_EQ(mail.username, "lab.qa");
        EXPECT_EQ(mail.host, "smtp.x.com");
        EXPECT_EQ(mail.port, "465");
        EXPECT_EQ(mail.sender, "lab.qa@example.com");
        EXPECT_EQ(mail.subject, u("测试"));
        EXPECT_EQ(mail.body, "Test Email");
        EXPECT_TRUE(mail.ssl);
        EXPECT_TRUE(mail.attachments.isEmpty());
        EXPECT_EQ(mail.password, "secret");
    }
    // resultLine builds one line per recipient, with a separate wording for an unreachable server.
    EXPECT_EQ(MailSending::resultLine("a@abc.com", MailResult::Sent),
              u("发送邮件到'a@abc.com'成功;\n"));
    EXPECT_EQ(MailSending::resultLine("a@abc.com", MailResult::Failed),
              u("发送邮件到'a@abc.com'失败;\n"));
    EXPECT_EQ(MailSending::resultLine("a@abc.com", MailResult::Unreachable),
              u("发送邮件到'a@abc.com'失败:无法连接服务器;\n"));
}

// Leading blanks and a sign are accepted, digits are read up to the first non-digit, no digits
// give 0 and too many clamp to int max; " 587x" gives 587.
TEST(MailSettings, PortValueTakesTheLeadingInteger) {
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"25", 25}, {"0025", 25}, {" 587x", 587}, {"abc", 0},
        {"", 0},    {"-1", -1},   {"+2", 2},      {"99999999999", std::numeric_limits<int>::max()}};
    for (const auto& c : cases) EXPECT_EQ(MailSettings::portValue(c.text), c.value) << c.text;
}

// Every key is written with its type; the password only under its own key; "fda" is left alone.
TEST(SystemSettingRules, StoresEveryKeyButComplianceModeAndReadsThemBack) {
    // Cleared first so load sees defaults: no recipients and date format 0.
    QSettings().clear();
    EXPECT_EQ(SystemSettingRules::load().mail.emailList, QStringList());
    EXPECT_EQ(SystemSettingRules::load().dateFormat, 0);

    // The duplicate recipient is kept and comes back as given.
    SystemSettingValues values = mailbox("smtp.x.com", "25", {"a@abc.com", "a@abc.com"});
    values.dateFormat = 2;
    values.timeFormat = 1;
    values.mail.theme = "Report";
    values.mail.ssl = true;
    values.mail.pdf = true;
    SystemSettingRules::store(values);

    const QSettings settings;
    EXPECT_EQ(settings.value("dateFormat").toInt(), 2);
    EXPECT_EQ(settings.value("timeFormat").toInt(), 1);
    // Booleans are stored as 1 and 0; excel is never set, so it is stored as 0.
    EXPECT_EQ(settings.value("ssl").toInt(), 1);
    EXPECT_EQ(settings.value("excel").toInt(), 0);
    EXPECT_EQ(settings.value("pdf").toInt(), 1);
    EXPECT_EQ(settings.value("port").toString(), "25");
    EXPECT_EQ(settings.value("emailList").toStringList(), values.mail.emailList);
    EXPECT_EQ(MailSettings::password(), "secret");
    // The settings were cleared and store does not write "fda", so it is absent.
    EXPECT_FALSE(settings.contains("fda"));

    const SystemSettingValues back = SystemSettingRules::load();
    EXPECT_EQ(back.dateFormat, 2);
    EXPECT_EQ(back.timeFormat, 1);
    EXPECT_EQ(back.mail.smtp, "smtp.x.com");
    EXPECT_EQ(back.mail.theme, "Report");
    EXPECT_TRUE(back.mail.ssl);
    EXPECT_FALSE(back.mail.excel);
    EXPECT_EQ(back.mail.emailList, values.mail.emailList);
    EXPECT_EQ(back.password, "secret");
    // Cleared so the values stored here do not reach later tests.
    QSettings().clear();
}

TEST(SystemSettingRules, FormatChoicesAndPreviews) {
    const QList<DictEntry> dates = SystemSettingRules::dateFormatChoices();
    const QList<DictEntry> times = SystemSettingRules::timeFormatChoices();
    ASSERT_FALSE(dates.isEmpty());
    ASSERT_FALSE(times.isEmpty());
    // The first choice of each list has key 0, the default load returns.
    EXPECT_EQ(dates.first(), (DictEntry{0, "yyyy-MM-dd"}));
    EXPECT_EQ(times.first(), (DictEntry{0, "HH:mm:ss"}));
    const QDateTime at(QDate(2024, 3, 5), QTime(14, 7, 9));
    EXPECT_EQ(SystemSettingRules::datePreview(at, "yyyy/MM/dd"), u("示例:2024/03/05"));
    EXPECT_EQ(SystemSettingRules::timePreview(at, "HH:mm:ss"), u("示例:14:07:09"));
    // Every choice is a pattern that renders a date, not itself.
    for (const DictEntry& entry : dates + times) {
        EXPECT_NE(SystemSettingRules::datePreview(at, entry.name), u("示例:") + entry.name)
            << entry.name.toStdString();
    }
}

TEST(SystemSettingRules, OnlyAnAdministratorOpensComplianceSettings) {
    using Access = SystemSettingRules::ComplianceSettingsAccess;
    SystemUser admin;
    admin.type = 0;
    SystemUser user;
    user.type = 1;
    // Only type 0 is allowed, whatever the rights; no user at all is refused without an alert.
    user.authority = 31;  // rights do not make an administrator
    SystemUser other;
    other.type = 2;
    EXPECT_EQ(SystemSettingRules::complianceSettingsAccess(admin), Access::Allowed);
    EXPECT_EQ(SystemSettingRules::complianceSettingsAccess(user), Access::Refused);
    EXPECT_EQ(SystemSettingRules::complianceSettingsAccess(other), Access::Refused);
    EXPECT_EQ(SystemSettingRules::complianceSettingsAccess(std::nullopt), Access::RefusedSilently);
}

// Tags go through LocalizedStringManager's languageZh and tableName; Spanish and Portuguese have
// regional texts, and French and Traditional Chinese fall back to English.
TEST(SystemSettingRules, ComplianceDescriptionFollowsTheInterfaceLanguage) {
    struct Case {
        const char* tag;
        const char* resource;
    };
    const Case cases[] = {
        {"zh-Hans-CN", ":/fda-zh.txt"}, {"en-GB", ":/fda-en.txt"},
        {"es-ES", ":/fda-es.txt"},      {"es-419", ":/fda-es-419.txt"},
        {"pt-BR", ":/fda-pt-BR.txt"},   {"pt-PT", ":/fda-pt-PT.txt"},
        {"fr-FR", ":/fda-en.txt"},      {"zh-Hant-TW", ":/fda-en.txt"},
    };
    // Returns an empty string when the resource cannot be opened, so the emptiness checks also
    // catch a missing file.
    auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    const QString english = read(QStringLiteral(":/fda-en.txt"));
    ASSERT_FALSE(english.isEmpty());
    for (const Case& c : cases) {
        const LocalizedStringManager language(QString::fromLatin1(c.tag));
        const QString resource = SystemSettingRules::complianceDescriptionResource(
            language.languageZh(), language.tableName());
        EXPECT_EQ(resource, QString::fromLatin1(c.resource)) << c.tag;
        const QString text = read(resource);
        EXPECT_FALSE(text.isEmpty()) << c.tag;
        // Each translated description is its own text, not the English one copied.
        if (resource != QStringLiteral(":/fda-en.txt")) {
            EXPECT_NE(text, english) << c.tag;
        }
    }
}
