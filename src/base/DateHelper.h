#pragma once

#include <QDateTime>
#include <QString>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

// The two compact date layouts of the loggers, the date texts shown to the user and calendar
// arithmetic. Logger dates are local civil times of the computer's zone; every QDateTime this
// class returns is a UTC-spec QDateTime holding that instant, and every text is written in local
// time.
class DateHelper {
  public:
    // Calendar units of dateByAdd, with the values the stored settings and callers use.
    static constexpr uint64_t kUnitYear = 4;
    static constexpr uint64_t kUnitMonth = 8;
    static constexpr uint64_t kUnitDay = 16;
    static constexpr uint64_t kUnitHour = 32;
    static constexpr uint64_t kUnitMinute = 64;
    static constexpr uint64_t kUnitSecond = 128;

    // Device date: year - 2000, month, weekday (ignored), day, hour, minute, second. A cleared or
    // impossible date (month 0, day 0, hour 24, 30 February ...) gives no date.
    static std::optional<QDateTime> initWithBytes(const uint8_t* sevenBytes);
    // Serial date: 16-bit big-endian year, month, day, hour, minute, second.
    static std::optional<QDateTime> initWithComBytes(const uint8_t* sevenBytes);

    // Local civil time of the computer's zone -> instant. Valid fields: year 1-9999, month 1-12,
    // day within the month (leap years counted), hour 0-23, minute and second 0-59; anything
    // else gives no date. Around daylight-saving changes: a local time that occurs twice (clocks
    // going back) gives the later instant; one the clocks skip is read with the offset before
    // the change (02:30 on a spring-forward night becomes 03:30 summer time). Cheap (the zone's
    // offsets are cached per thread): meant to be called once per reading of a download, from
    // any thread.
    static std::optional<QDateTime> fromLocalFields(int year, int month, int day, int hour,
                                                    int minute, int second);
    // The same instant as whole seconds since the epoch, without making a QDateTime.
    static std::optional<int64_t> utcSecondsFromLocalFields(int year, int month, int day, int hour,
                                                            int minute, int second);
    // utcSecondsFromLocalFields for a long run of readings on one thread (a download): the same
    // answers, with the zone's offset window and the last day kept in the object, so a reading
    // of the same stretch costs a few comparisons.
    class LocalToUtc {
      public:
        std::optional<int64_t> operator()(int year, int month, int day, int hour, int minute,
                                          int second) {
            int64_t utc = 0;
            return convert(year, month, day, hour, minute, second, utc)
                       ? std::optional<int64_t>(utc)
                       : std::nullopt;
        }
        // The same, answering whether there is an instant. Inline: a download calls this once
        // per reading, and the common case (the day and the offset window of the reading before)
        // is a few comparisons.
        bool convert(int year, int month, int day, int hour, int minute, int second, int64_t& utc) {
            if (year == lastYear_ && month == lastMonth_ && day == lastDay_ &&
                static_cast<unsigned>(hour) < 24 && static_cast<unsigned>(minute) < 60 &&
                static_cast<unsigned>(second) < 60) {
                const int64_t local = lastDayStart_ + hour * 3600 + minute * 60 + second;
                if (generation_ == zoneGeneration().load(std::memory_order_relaxed) &&
                    local >= localBegin_ && local < localEnd_) {
                    utc = local - offset_;
                    return true;
                }
            }
            return slow(year, month, day, hour, minute, second, utc);
        }

      private:
        bool slow(int year, int month, int day, int hour, int minute, int second, int64_t& utc);

        int lastYear_ = 0;  // the last valid day (year 0: none)
        int lastMonth_ = 0;
        int lastDay_ = 0;
        int64_t lastDayStart_ = 0;  // its local midnight, local epoch seconds
        uint64_t generation_ = 0;   // 0: no window
        int64_t localBegin_ = 0;
        int64_t localEnd_ = 0;
        int64_t offset_ = 0;
    };

    // The date as a device date in local time: year - 2000 (low 8 bits), month, weekday
    // (1 = Sunday .. 7 = Saturday), day, hour, minute, second. An invalid date writes nothing.
    static void toBytes(const QDateTime& date, uint8_t* sevenBytes);

    // "HH:mm:ss".
    static QString formatTime(const QDateTime& date);
    // The date in a given date pattern ("yyyy-MM-dd", "MM/dd/yyyy", "hh:mm:ss a" ...).
    static QString formatDate(const QDateTime& date, const QString& pattern);
    static QString formatTime(const QDateTime& date, const QString& pattern);
    // Appends formatDate's text for the instant `utcMsecs` to `out` in UTF-8, without a QString,
    // for long tables of dates. Answers false, appending nothing, where only QLocale can write
    // the text (month or weekday names, AM/PM, other digits, years outside 1-9999).
    static bool appendDateUtf8(int64_t utcMsecs, const QString& pattern, std::string& out);

    // The date moved by count units (kUnitYear .. kUnitSecond) in local calendar terms; any
    // other unit returns the date unchanged. An invalid date is returned unchanged.
    static QDateTime dateByAdd(const QDateTime& date, int count, uint64_t unit);

    // Translates a date pattern of the settings tables ("yyyy-MM-dd HH:mm:ss", "EEE MMM d",
    // "hh:mm a") into QDateTime::toString's format language.
    static QString toQtFormat(const QString& pattern);

    // Local civil time of the computer's zone at an instant, as fields. dayOfWeek is 1 = Monday ..
    // 7 = Sunday. Cheap: each thread keeps the hour around the last instant asked for, whose
    // offset the C library gave at both ends, so a read's readings ask the zone about once an
    // hour of readings instead of once a reading.
    struct LocalFields {
        int year = 1970;
        int month = 1;
        int day = 1;
        int hour = 0;
        int minute = 0;
        int second = 0;
        int dayOfWeek = 4;
    };
    static LocalFields localFields(int64_t utcSeconds);

    // Forgets the cached local-zone offsets of every thread. Call after the process's time zone
    // has been changed (TZ), so later conversions ask the zone again.
    static void resetLocalZoneCache();

    // Bumped by resetLocalZoneCache; every cached offset window of an older generation is stale.
    static std::atomic<uint64_t>& zoneGeneration() {
        static constinit std::atomic<uint64_t> generation{1};
        return generation;
    }
};
