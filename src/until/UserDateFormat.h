#pragma once

#include <QDateTime>
#include <QString>

// Dates in the pattern the user chose in the system settings: the "dateFormat" setting names an
// entry of the logger property tables' "DateFormat" list. Kept apart from DateHelper, which knows
// no settings and no tables, so the date helpers stay at the bottom of the layers.
class UserDateFormat {
  public:
    // The user's date pattern (may be empty when the setting has no entry in the table).
    static QString pattern();
    // "<user's date pattern> HH:mm:ss"; empty for an invalid date.
    static QString format(const QDateTime& date);
    // The user's date pattern alone; empty for an invalid date.
    static QString formatDate(const QDateTime& date);
};
