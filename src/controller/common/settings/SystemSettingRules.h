#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "devices/DictEntry.h"
#include "model/SystemUser.h"
#include "until/mail/MailSending.h"
#include "until/mail/MailSettings.h"

// What the system settings window holds: the two format codes, the report mailbox and its
// password. The password is kept apart from the rest so that it is stored only through
// MailSettings::setPassword.
struct SystemSettingValues {
    int dateFormat = 0;  // code of the "DateFormat" table
    int timeFormat = 0;  // code of the "TimeFormat" table
    MailSettingsValues mail;
    QString password;
};

// The rules of the system settings window, free of widgets: what is stored, the checks of the
// save and of the test mail (each answering its untranslated message, the first failing check
// in order), the address pattern, the format previews and who may open the compliance settings.
class SystemSettingRules {
  public:
    // The settings as stored (absent keys read as 0 / empty).
    static SystemSettingValues load();
    // Stores every key but "fda".
    static void store(const SystemSettingValues& values);

    // The save's checks; only with an SMTP host: the port is all digits, its value is not 0, and
    // there is a recipient. None when the values may be stored.
    static std::optional<QString> saveError(const SystemSettingValues& values);
    // The test mail's checks: SMTP host, sender, sender's address, password, recipients.
    static std::optional<QString> testMailError(const SystemSettingValues& values);

    // The address pattern of senders and recipients, matched against the whole text.
    static bool isMailAddress(const QString& text);

    // The test mails, one per recipient in list order.
    static QList<MailMessage> testMails(const SystemSettingValues& values);

    // The preview of a format option: "示例:%@" translated, filled with `now` in `pattern`.
    static QString datePreview(const QDateTime& now, const QString& pattern);
    static QString timePreview(const QDateTime& now, const QString& pattern);

    // The format choices (code, pattern), from the option tables.
    static QList<DictEntry> dateFormatChoices();
    static QList<DictEntry> timeFormatChoices();

    // The three signature meanings created when compliance mode is switched on (untranslated).
    static QStringList defaultSignLabels();

    // The resource holding the description of compliance mode in the interface language:
    // ":/fda-zh.txt" in Chinese, ":/fda-<table>.txt" for a language with its own text, and the
    // English ":/fda-en.txt" for every other language. `table` is the interface language's
    // translation-table name ("en", "es", "es-419", "pt-BR", "pt-PT").
    static QString complianceDescriptionResource(bool languageZh, const QString& table);

    // Who may open the compliance settings window: only an administrator (type 0). Without a
    // logged-in user the request is refused silently; any other account is told why.
    enum class ComplianceSettingsAccess { Allowed, RefusedSilently, Refused };
    static ComplianceSettingsAccess complianceSettingsAccess(const std::optional<SystemUser>& user);
};
