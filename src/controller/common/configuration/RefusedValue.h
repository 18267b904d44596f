#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

struct DictEntry;

// A template value a configuration screen will not take, as the import names it: the value as the
// user reads it (with its unit where it has one) and why it is refused.
struct RefusedValue {
    QString value;  // "1000000000 s", "250", "9999 ℃"
    QString why;    // translated

    // "<setting>: <value> (<why>)", `setting` being the screen's own (translated) name for it.
    QString text(const QString& setting) const;

    // A value none of the control's items stands for: a code its list does not hold, a duration
    // its pop-ups cannot make up. The control would show another value, or an item that only
    // keeps what a logger sent, which is no choice a template makes.
    static RefusedValue notOffered(const QString& value);
    // Whether `code` is one of the codes of the enumerated-setting table `table`.
    static bool listed(const char* table, int code);
    // None when `code` (0 when absent) is one of the codes of `table` or of `items`; otherwise
    // the refusal of a value the control does not offer.
    static std::optional<RefusedValue> unlessListed(const std::optional<int>& code,
                                                    const char* table);
    static std::optional<RefusedValue> unlessAmong(const std::optional<int>& code,
                                                   const QList<DictEntry>& items);
    // A text as a message quotes it: a long one cut short.
    static QString quoted(const QString& text);
    // A text unlike `text`: marks a value as entered by the user for the save's checks, which
    // look only at what was entered.
    static QString enteredMark(const QString& text);
    // A single-precision value with the digits it holds (25.5, not 25.500000).
    static QString number(float value);
    // Removes from `refused` every reason the logger's own configuration (`held`) gives alike:
    // the template changes nothing there, and what a logger already holds never blocks.
    static void dropHeld(QMap<QString, QString>& refused, const QMap<QString, QString>& held);
};
