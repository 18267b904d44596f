/*
 * Dates are formatted with the pattern picked by the user's "dateFormat" setting, looked up on
 * every call so a changed setting applies at once. Invalid dates give empty text.
 */
#include "until/UserDateFormat.h"

#include <QSettings>

#include "base/DateHelper.h"
#include "devices/DeviceDict.h"

QString UserDateFormat::pattern() {
    // An absent setting reads as 0, so the table's option 0 is used.
    const int option = QSettings().value(QStringLiteral("dateFormat")).toInt();
    return DeviceDict::sharedInstance().getDateFormat(option);
}

QString UserDateFormat::format(const QDateTime& date) {
    if (!date.isValid()) return QString();
    return DateHelper::formatDate(date, pattern() + QStringLiteral(" HH:mm:ss"));
}

QString UserDateFormat::formatDate(const QDateTime& date) {
    if (!date.isValid()) return QString();
    return DateHelper::formatDate(date, pattern());
}
