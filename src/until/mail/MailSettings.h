#pragma once

#include <QString>
#include <QStringList>

class QSettings;

// The mailbox used for mailing reports, as the system settings window stores it ("smtp", "mail",
// "theme", "port", "ssl", "excel", "pdf", "emailList"), without the server password.
struct MailSettingsValues {
    QString smtp;   // SMTP host
    QString mail;   // sender address
    QString theme;  // subject of mailed reports
    QString port;   // as typed; readers take its integer value (MailSettings::portValue)
    bool ssl = false;
    bool excel = false;     // attach the workbook to mailed reports
    bool pdf = false;       // attach the PDF report to mailed reports
    QStringList emailList;  // recipients, in order
};

// The one place that reads and writes the report mailbox's settings. The server password has its
// own accessors: it is kept in the secret store when one is running, else in the settings file
// (SecretSettings); never write it to a log or show it in a plain field.
class MailSettings {
  public:
    static MailSettingsValues load();
    // The same from the given settings store (tests and the report mail pass one).
    static MailSettingsValues load(const QSettings& settings);
    static void store(const MailSettingsValues& values);

    // "password": the mailbox server's password (empty when absent), from the secret store first.
    static QString passwordKey();
    static QString password();
    // The store's entry first, then the given settings.
    static QString password(const QSettings& settings);
    static void setPassword(const QString& password);

    // The integer value of a port text the way readers take it: leading blanks and an optional
    // sign, then the leading decimal digits (0 when there are none); saturates at the int range.
    static int portValue(const QString& port);
};
