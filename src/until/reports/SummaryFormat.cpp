/*
 * Implements the text helpers the summary sheets share. SummarySettings wraps an injected date
 * formatter, translator and dictionary so that each use falls back to an empty or untranslated
 * text when one is unset. SummaryFormat turns protocol versions, numbers, durations, intervals and
 * time-zone codes into fixed report strings. current() binds the program's own three, alarmTone
 * builds on lookup, and the SummaryFormat functions depend only on their arguments.
 */
#include "until/reports/SummaryFormat.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "base/DateHelper.h"
#include "base/NumberHelper.h"
#include "base/StringHelper.h"
#include "devices/DeviceDict.h"
#include "until/UserDateFormat.h"

SummarySettings SummarySettings::current() {
    SummarySettings settings;
    // Free functions are wrapped in lambdas so that tests can put other functions in the same
    // std::function fields.
    settings.formatDate = [](const QDateTime& date) { return UserDateFormat::format(date); };
    settings.translate = [](const QString& text) { return localizedString(text); };
    settings.dict = &DeviceDict::sharedInstance();
    return settings;
}

QString SummarySettings::date(const std::optional<QDateTime>& value) const {
    // An absent date, an invalid date or an unset formatter all give the empty text, so formatDate
    // only ever sees a valid date.
    if (!value || !value->isValid() || !formatDate) return QString();
    return formatDate(*value);
}

QString SummarySettings::tr(const char* chineseText) const {
    const QString text = QString::fromUtf8(chineseText);
    return translate ? translate(text) : text;
}

QString SummarySettings::lookup(const QString& table, std::optional<int> code) const {
    // An absent code counts as 0, as everywhere a number is needed.
    return dict ? dict->getDictValue(table, code.value_or(0)) : QString();
}

QString SummarySettings::alarmTone(bool usbLogger, std::optional<int> code) const {
    if (usbLogger) return SummaryFormat::notAvailable();
    // The serial logger's own table is tried first; an empty answer (no match, or no dictionary)
    // falls back to the shared "AlarmTone" table, and a code in neither gives "".
    const QString own = lookup(QStringLiteral("ComAlarmTone"), code);
    return own.isEmpty() ? lookup(QStringLiteral("AlarmTone"), code) : own;
}

int SummaryFormat::offLimit(uint64_t protolVer) {
    // For example, protocol 2 gives 400, while 0 or 4 gives 300.
    return protolVer >= 1 && protolVer <= 3 ? 400 : 300;
}

int SummaryFormat::integerPart(double value) {
    if (std::isnan(value)) return 0;
    // Values at or beyond int's range clamp to its ends rather than being cast out of range, e.g.
    // 3e9 gives INT_MAX, while -2.7 gives -2.
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);  // truncates toward zero
}

QString SummaryFormat::oneDecimal(double value) {
    // The C library's rounding (to the nearest, ties to even on the binary value), as the
    // reports print the same numbers; Qt's own formatting rounds some ties the other way.
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return QString::fromLatin1(text);
}

QString SummaryFormat::duration(int64_t seconds) {
    // For example, 90061 seconds is 86400 + 3600 + 60 + 1, giving "1D 1H 1M 1S".
    return QString::asprintf("%lldD %lldH %lldM %lldS", static_cast<long long>(seconds / 86400),
                             static_cast<long long>(seconds % 86400 / 3600),
                             static_cast<long long>(seconds % 3600 / 60),
                             static_cast<long long>(seconds % 60));
}

QString SummaryFormat::paddedInterval(int seconds) {
    return NumberHelper::formatInterval(seconds);
}

QString SummaryFormat::timeZone(int tz, std::optional<int> minutes) {
    const int m = minutes.value_or(0);
    // For example, tz 8 with 30 minutes gives "UTC +08:30", and tz 19 gives "UTC -05:00".
    if (tz <= 12) return QString::asprintf("UTC +%02d:%02d", tz, m);
    return QString::asprintf("UTC -%02d:%02d", 24 - tz, m);
}

int64_t SummaryFormat::secondsBetween(const QDateTime& start, const QDateTime& end) {
    // An invalid endpoint gives 0; a gap of 1999 ms gives 1 and one of -1999 ms gives -1.
    if (!start.isValid() || !end.isValid()) return 0;
    // Milliseconds, so that the truncation to whole seconds happens once, toward zero.
    return (end.toMSecsSinceEpoch() - start.toMSecsSinceEpoch()) / 1000;
}
