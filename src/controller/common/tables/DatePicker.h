#pragma once

#include <QString>

class QDateTimeEdit;
class QWidget;

// The date and time picker of the time filter, the history picker and the audit trail viewer: a
// calendar pop-up in the user's date pattern, to the second, in local time, from 1970 on.
class DatePicker {
  public:
    // A new picker owned by `parent`, named `name`; at least `minimumWidth` wide (0: as Qt
    // sizes it).
    static QDateTimeEdit* create(QWidget* parent, const QString& name, int minimumWidth = 0);
    // The picker's display format: the user's date pattern ("yyyy-MM-dd" when the setting names
    // no pattern) and " HH:mm:ss".
    static QString displayFormat();
};
