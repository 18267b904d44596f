/*
 * Reads and writes the report mailbox's fields under fixed settings keys, and keeps the server
 * password apart through SecretSettings. It also turns typed port text into an integer. Booleans
 * are written as 1 or 0 and read back as any non-zero integer.
 */
#include "until/mail/MailSettings.h"

#include <QSettings>
#include <limits>

#include "base/SecretStore.h"
#include "until/SecretSettings.h"

namespace {
constexpr char kPassword[] = "password";
}

MailSettingsValues MailSettings::load() {
    // A default-constructed QSettings opens the application's own settings, the same store that
    // store() writes to.
    return load(QSettings());
}

MailSettingsValues MailSettings::load(const QSettings& settings) {
    MailSettingsValues values;
    values.smtp = settings.value(QStringLiteral("smtp")).toString();
    values.mail = settings.value(QStringLiteral("mail")).toString();
    values.theme = settings.value(QStringLiteral("theme")).toString();
    values.port = settings.value(QStringLiteral("port")).toString();
    // A missing key reads as 0, so an absent flag is false.
    values.ssl = settings.value(QStringLiteral("ssl")).toInt() != 0;
    values.excel = settings.value(QStringLiteral("excel")).toInt() != 0;
    values.pdf = settings.value(QStringLiteral("pdf")).toInt() != 0;
    // A missing list reads as empty, meaning no recipients.
    values.emailList = settings.value(QStringLiteral("emailList")).toStringList();
    return values;
}

void MailSettings::store(const MailSettingsValues& values) {
    QSettings settings;
    settings.setValue(QStringLiteral("smtp"), values.smtp);
    settings.setValue(QStringLiteral("mail"), values.mail);
    settings.setValue(QStringLiteral("theme"), values.theme);
    settings.setValue(QStringLiteral("port"), values.port);
    settings.setValue(QStringLiteral("ssl"), values.ssl ? 1 : 0);
    settings.setValue(QStringLiteral("excel"), values.excel ? 1 : 0);
    settings.setValue(QStringLiteral("pdf"), values.pdf ? 1 : 0);
    settings.setValue(QStringLiteral("emailList"), values.emailList);
}

QString MailSettings::passwordKey() {
    return QLatin1String(kPassword);
}

QString MailSettings::password() {
    return SecretSettings::read(passwordKey());
}

QString MailSettings::password(const QSettings& settings) {
    // Unlike password(), this reads the shared secret store explicitly and falls back to the given
    // settings rather than the default ones.
    return SecretSettings::read(SecretStore::shared(), settings, passwordKey());
}

void MailSettings::setPassword(const QString& password) {
    SecretSettings::write(passwordKey(), password);
}

int MailSettings::portValue(const QString& port) {
    int i = 0;
    while (i < port.size() && port.at(i).isSpace()) ++i;
    bool negative = false;
    if (i < port.size() && (port.at(i) == u'+' || port.at(i) == u'-')) {
        negative = port.at(i) == u'-';
        ++i;
    }
    qint64 value = 0;
    // One past INT_MAX, so "-2147483648" reaches INT_MIN exactly while positive text clamps to
    // INT_MAX. It also keeps value*10 far from qint64 overflow. For example, "99999999999" stops
    // at 2147483648 and returns 2147483647.
    constexpr qint64 kLimit = qint64(std::numeric_limits<int>::max()) + 1;
    // Stops at the first non-digit: " 25abc" gives 25, while "abc" and "-" give 0.
    for (; i < port.size() && port.at(i) >= u'0' && port.at(i) <= u'9'; ++i) {
        value = std::min(kLimit, value * 10 + (port.at(i).unicode() - u'0'));
    }
    if (negative) return int(std::max(-value, qint64(std::numeric_limits<int>::min())));
    return int(std::min(value, qint64(std::numeric_limits<int>::max())));
}
