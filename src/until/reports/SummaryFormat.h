#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class DeviceDict;

// What the summary sheets need from outside the loggers to write their texts: how a date is
// printed (the user's date pattern), how a fixed word is translated, and the enumerated-setting
// tables. current() gives the program's own; tests give fixed ones.
struct SummarySettings {
    std::function<QString(const QDateTime&)> formatDate;
    std::function<QString(const QString&)> translate;
    const DeviceDict* dict = nullptr;

    // UserDateFormat::format, the interface language's table, DeviceDict::sharedInstance().
    static SummarySettings current();

    // Safe forms of the three: an unset function or table gives the empty text (a date) or the
    // text itself (a translation) or "" (a table lookup).
    QString date(const std::optional<QDateTime>& value) const;
    QString tr(const char* chineseText) const;
    QString lookup(const QString& table, std::optional<int> code) const;
    // A logger's alarm tone, as every summary sheet, report and workbook shows it. A serial
    // logger's is its tone setting by name: its own on/off codes, else the code of the shared
    // tone table that older serial loggers send ("" when the code has neither). A USB logger's
    // summaries carry no tone: "N/A".
    QString alarmTone(bool usbLogger, std::optional<int> code) const;
};

// The text rules the summary sheets share.
class SummaryFormat {
  public:
    // The text of a value that is not available.
    static QString notAvailable() { return QStringLiteral("N/A"); }

    // The alarm-off limit: a threshold standing at it is switched off, and a statistic at it is
    // not available. 400 for protocol versions 1, 2 and 3, else 300.
    static int offLimit(uint64_t protolVer);
    // The value's integer part, truncated toward zero (NaN gives 0).
    static int integerPart(double value);

    // "%.1f" (also what "%0.1f" gives).
    static QString oneDecimal(double value);
    // s seconds as "%dD %dH %dM %dS" (days, hours, minutes, seconds; truncating division).
    static QString duration(int64_t seconds);
    // A logging interval or start delay as every view shows one (NumberHelper::formatInterval),
    // "%02d:%02d:%02d", e.g. 600 -> 00:10:00.
    static QString paddedInterval(int seconds);
    // The time zone of hour code tz and minutes: "UTC +hh:mm" for codes up to 12 (east), "UTC
    // -hh:mm" with 24 - tz hours for codes from 13 (west). Without minutes the minutes are 00.
    static QString timeZone(int tz, std::optional<int> minutes);

    // The whole seconds from start to end, truncated toward zero.
    static int64_t secondsBetween(const QDateTime& start, const QDateTime& end);
};
