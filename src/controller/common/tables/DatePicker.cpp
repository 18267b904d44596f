/*
 * Builds QDateTimeEdit pickers that work in local time, show the user's date pattern followed by
 * seconds, and cannot go below the start of 1970 UTC.
 */
#include "controller/common/tables/DatePicker.h"

#include <QDateTimeEdit>

#include "base/DateHelper.h"
#include "until/UserDateFormat.h"

QString DatePicker::displayFormat() {
    QString pattern = DateHelper::toQtFormat(UserDateFormat::pattern());
    // Used when the user's pattern converts to no Qt format.
    if (pattern.isEmpty()) pattern = QStringLiteral("yyyy-MM-dd");
    return pattern + QStringLiteral(" HH:mm:ss");
}

QDateTimeEdit* DatePicker::create(QWidget* parent, const QString& name, int minimumWidth) {
    auto* picker = new QDateTimeEdit(parent);
    picker->setObjectName(name);
    picker->setCalendarPopup(true);
    picker->setTimeSpec(Qt::LocalTime);
    picker->setDisplayFormat(displayFormat());
    // The 1970 bound is a UTC instant shown in local time, matching the picker's LocalTime spec.
    picker->setMinimumDateTime(QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC).toLocalTime());
    if (minimumWidth > 0) picker->setMinimumWidth(minimumWidth);
    return picker;
}
