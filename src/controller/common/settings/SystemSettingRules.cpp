/*
 * Validates and persists what the system settings screen edits. load and store move the date and
 * time format choices through QSettings and the mail fields and password through MailSettings.
 * saveError and testMailError check the values before a save or a test mail, and testMails turns
 * them into one test message per recipient. The remaining helpers supply format previews, the
 * format choices from the device dictionary, the default sign labels, the compliance text resource
 * and the compliance-settings access rule.
 */
#include "controller/common/settings/SystemSettingRules.h"

#include <QRegularExpression>
#include <QSettings>

#include "base/DateHelper.h"
#include "base/StringHelper.h"
#include "devices/DeviceDict.h"

namespace {
// hasMatch only means a whole-text match because each pattern passed in is anchored with \A and
// \z; an unanchored pattern would accept any matching substring.
bool matchesWhole(const QRegularExpression& expression, const QString& text) {
    return expression.match(text).hasMatch();
}
}  // namespace

SystemSettingValues SystemSettingRules::load() {
    const QSettings settings;
    SystemSettingValues values;
    // A missing key converts to 0, so a first start gets format 0 for both.
    values.dateFormat = settings.value(QStringLiteral("dateFormat")).toInt();
    values.timeFormat = settings.value(QStringLiteral("timeFormat")).toInt();
    values.mail = MailSettings::load();
    values.password = MailSettings::password();
    return values;
}

void SystemSettingRules::store(const SystemSettingValues& values) {
    {
        QSettings settings;
        settings.setValue(QStringLiteral("dateFormat"), values.dateFormat);
        settings.setValue(QStringLiteral("timeFormat"), values.timeFormat);
    }
    MailSettings::store(values.mail);
    MailSettings::setPassword(values.password);
}

std::optional<QString> SystemSettingRules::saveError(const SystemSettingValues& values) {
    // Without an SMTP host nothing is mailed, so anything may be kept.
    if (values.mail.smtp.isEmpty()) return std::nullopt;
    static const QRegularExpression digits(QStringLiteral("\\A[0-9]+\\z"));
    // An empty port fails here, since the pattern needs at least one digit, so the next check is
    // reached only by all-digit text that portValue turns into 0.
    if (!matchesWhole(digits, values.mail.port)) return QString(translatable("端口号只能输入数字"));
    if (MailSettings::portValue(values.mail.port) == 0)
        return QString(translatable("请输入端口号"));
    if (values.mail.emailList.isEmpty()) return QString(translatable("请添加收件人邮箱"));
    return std::nullopt;
}

// Checks run in order and only the first failure is reported; unlike saveError, an empty SMTP host
// is itself an error here.
std::optional<QString> SystemSettingRules::testMailError(const SystemSettingValues& values) {
    if (values.mail.smtp.isEmpty()) return QString(translatable("SMTP不能为空"));
    if (values.mail.mail.isEmpty()) return QString(translatable("发件人邮箱不能为空"));
    if (!isMailAddress(values.mail.mail)) return QString(translatable("发件人邮箱格式不正确"));
    if (values.password.isEmpty()) return QString(translatable("密码不能为空"));
    if (values.mail.emailList.isEmpty()) return QString(translatable("请添加收件人"));
    return std::nullopt;
}

// With the unescaped dot, "a@bcom" passes: "bc" is the domain, "o" fills the dot and "m" is the
// last label; the Unicode option lets \w accept non-ASCII letters.
bool SystemSettingRules::isMailAddress(const QString& text) {
    // The last "." is deliberately unescaped: stored recipient lists were accepted this way.
    static const QRegularExpression address(
        QStringLiteral(
            "\\A\\w+((\\-\\w+)|(\\.\\w+))*@[A-Za-z0-9]+((\\.|\\-)[A-Za-z0-9]+)*.[A-Za-z0-9]+\\z"),
        QRegularExpression::UseUnicodePropertiesOption);
    return matchesWhole(address, text);
}

QList<MailMessage> SystemSettingRules::testMails(const SystemSettingValues& values) {
    QList<MailMessage> mails;
    for (const QString& recipient : values.mail.emailList) {
        MailMessage message;
        message.username = values.mail.mail.section(u'@', 0, 0);
        message.host = values.mail.smtp;
        message.port = QString::number(MailSettings::portValue(values.mail.port));
        message.sender = values.mail.mail;
        message.recipient = recipient;
        message.subject = values.mail.theme;
        message.body = QStringLiteral("Test Email");
        message.ssl = values.mail.ssl;
        message.password = values.password;
        mails << message;
    }
    return mails;
}

QString SystemSettingRules::datePreview(const QDateTime& now, const QString& pattern) {
    return StringHelper::format(localizedString("示例:%@"), {DateHelper::formatDate(now, pattern)});
}

QString SystemSettingRules::timePreview(const QDateTime& now, const QString& pattern) {
    return StringHelper::format(localizedString("示例:%@"), {DateHelper::formatTime(now, pattern)});
}

QList<DictEntry> SystemSettingRules::dateFormatChoices() {
    return DeviceDict::sharedInstance()
        .getDictArray(QStringLiteral("DateFormat"))
        .value_or(QList<DictEntry>{});
}

QList<DictEntry> SystemSettingRules::timeFormatChoices() {
    return DeviceDict::sharedInstance()
        .getDictArray(QStringLiteral("TimeFormat"))
        .value_or(QList<DictEntry>{});
}

QStringList SystemSettingRules::defaultSignLabels() {
    return {QString(translatable("审核")), QString(translatable("批准")),
            QString(translatable("无效"))};
}

// Chinese ignores the table; "pt-BR" gives ":/fda-pt-BR.txt", while an unlisted table such as "fr"
// falls back to the English text.
QString SystemSettingRules::complianceDescriptionResource(bool languageZh, const QString& table) {
    if (languageZh) return QStringLiteral(":/fda-zh.txt");
    static const QStringList translated = {QStringLiteral("es"), QStringLiteral("es-419"),
                                           QStringLiteral("pt-BR"), QStringLiteral("pt-PT")};
    if (translated.contains(table)) return QStringLiteral(":/fda-%1.txt").arg(table);
    return QStringLiteral(":/fda-en.txt");
}

SystemSettingRules::ComplianceSettingsAccess SystemSettingRules::complianceSettingsAccess(
    const std::optional<SystemUser>& user) {
    // No signed-in user is refused silently; user type 0 is allowed and every other type gets
    // Refused.
    if (!user) return ComplianceSettingsAccess::RefusedSilently;
    return user->type == 0 ? ComplianceSettingsAccess::Allowed : ComplianceSettingsAccess::Refused;
}
