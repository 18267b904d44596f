#include "until/DateHelper.h"

#include <QDate>
#include <QLocale>
#include <QSettings>
#include <QTime>
#include <QTimeZone>
#include <atomic>
#include <limits>
#include <vector>

#include "devices/DeviceDict.h"

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kNoBound = std::numeric_limits<int64_t>::max() / 4;

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

bool validFields(int year, int month, int day, int hour, int minute, int second) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= daysInMonth(year, month) && hour >= 0 && hour <= 23 && minute >= 0 &&
           minute <= 59 && second >= 0 && second <= 59;
}

// Days from 1970-01-01 to a proleptic Gregorian date (H. Hinnant's days_from_civil).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Local civil time as seconds on a uniform scale ("local epoch seconds"); the difference to the
// instant's epoch seconds is the zone's offset at that instant.
int64_t localSeconds(int year, int month, int day, int hour, int minute, int second) {
    return daysFromCivil(year, unsigned(month), unsigned(day)) * kSecondsPerDay + hour * 3600 +
           minute * 60 + second;
}

// A stretch of local time over which the computer's zone has one UTC offset and every local
// time occurs exactly once (no daylight-saving gap or repeat inside it). Downloads decode
// millions of consecutive readings; almost all of them fall into the window of the previous one,
// so only the first reading of each stretch asks the zone database.
struct ZoneWindow {
    uint64_t generation = 0;  // 0: empty
    int64_t localBegin = 0;   // local epoch seconds, inclusive
    int64_t localEnd = 0;     // exclusive
    int64_t offset = 0;       // local minus UTC, seconds
};

// Bumped by resetLocalZoneCache; every thread's window of an older generation is stale.
std::atomic<uint64_t> gZoneGeneration{1};
thread_local ZoneWindow tWindow;

QDateTime utcAt(int64_t utcSeconds) {
    return QDateTime::fromSecsSinceEpoch(utcSeconds, Qt::UTC);
}

// Offset (local minus UTC, seconds) that QDateTime's local time (the C library) gives a local
// time, or nullopt when it calls the time invalid (skipped by a change of the clocks).
std::optional<int64_t> qtOffsetAtLocal(int64_t local) {
    const int64_t days =
        local >= 0 ? local / kSecondsPerDay : -((-local + kSecondsPerDay - 1) / kSecondsPerDay);
    const int64_t secs = local - days * kSecondsPerDay;
    const QDate date = QDate(1970, 1, 1).addDays(days);
    const QDateTime dt(date, QTime(int(secs / 3600), int(secs / 60 % 60), int(secs % 60)),
                       Qt::LocalTime);
    if (!dt.isValid()) return std::nullopt;
    return local - dt.toSecsSinceEpoch();
}

struct Resolution {
    bool resolved = false;
    bool unique = false;  // exactly one instant shows this local time
    int64_t utc = 0;
};

// Maps a local time to an instant through the zone database. A repeated local time (the hour
// the clocks go back) takes the later instant and a skipped one (the hour they go forward) is
// read with the offset before the change, landing after it, as the platform's date parser does.
// QDateTime cannot decide these cases here: for a repeated time its answer depends on earlier
// C-library calls, and a skipped time is invalid to it.
Resolution resolveWithZone(const QTimeZone& tz, int64_t local) {
    struct Segment {
        int64_t begin;
        int64_t end;
        int64_t offset;
    };
    constexpr int64_t kSpan = 26 * 3600;  // wider than any UTC offset
    const int64_t from = local - kSpan;
    const int64_t to = local + kSpan;
    std::vector<Segment> segments;
    int64_t begin = from;
    int64_t offset = tz.offsetFromUtc(utcAt(from));
    if (tz.hasTransitions()) {
        for (const QTimeZone::OffsetData& t : tz.transitions(utcAt(from), utcAt(to))) {
            const int64_t at = t.atUtc.toSecsSinceEpoch();
            if (at <= begin) {
                offset = t.offsetFromUtc;
                continue;
            }
            segments.push_back({begin, at, offset});
            begin = at;
            offset = t.offsetFromUtc;
        }
    }
    segments.push_back({begin, to, offset});

    Resolution r;
    int matches = 0;
    for (const Segment& s : segments) {
        const int64_t utc = local - s.offset;
        if (utc >= s.begin && utc < s.end) {
            r.utc = matches == 0 ? utc : std::max(r.utc, utc);
            ++matches;
        }
    }
    if (matches > 0) {
        r.resolved = true;
        r.unique = matches == 1;
        return r;
    }
    for (size_t i = 1; i < segments.size(); ++i) {
        const Segment& before = segments[i - 1];
        const Segment& after = segments[i];
        if (local >= after.begin + before.offset && local < after.begin + after.offset) {
            r.utc = local - before.offset;
            r.resolved = true;
            return r;
        }
    }
    return r;
}

// Caches the stretch around a local time that has exactly one instant. The zone database gives
// the stretch; QDateTime's local time, which every date text is written in, must agree with it
// at both ends, or only the one hour around the time is cached.
void refreshWindow(const QTimeZone* tz, int64_t local, int64_t utc, uint64_t generation) {
    const int64_t offset = local - utc;
    int64_t begin = -kNoBound;
    int64_t end = kNoBound;
    bool usable = tz != nullptr;
    if (usable && tz->hasTransitions()) {
        const QTimeZone::OffsetData prev = tz->previousTransition(utcAt(utc + 1));
        if (prev.atUtc.isValid()) {
            const int64_t t0 = prev.atUtc.toSecsSinceEpoch();
            const int64_t before = tz->offsetFromUtc(utcAt(t0 - 1));
            // Local times before t0 + the larger offset also occur under the earlier offset
            // (repeat) or not at all (gap).
            begin = t0 + std::max(offset, before);
        }
        const QTimeZone::OffsetData next = tz->nextTransition(utcAt(utc));
        if (next.atUtc.isValid()) {
            const int64_t t1 = next.atUtc.toSecsSinceEpoch();
            end = t1 + std::min(offset, int64_t(next.offsetFromUtc));
        }
    }
    usable = usable && local >= begin && local < end;
    if (usable && begin != -kNoBound) usable = qtOffsetAtLocal(begin) == offset;
    if (usable && end != kNoBound) usable = qtOffsetAtLocal(end - 1) == offset;
    if (!usable) {
        const int64_t hourBegin = local - ((local % 3600) + 3600) % 3600;
        usable =
            qtOffsetAtLocal(hourBegin) == offset && qtOffsetAtLocal(hourBegin + 3599) == offset;
        begin = hourBegin;
        end = hourBegin + 3600;
    }
    if (usable) {
        tWindow = ZoneWindow{generation, begin, end, offset};
    } else {
        tWindow.generation = 0;
    }
}

// The slow path: asks the zone database and QDateTime, and refreshes the cache.
std::optional<int64_t> localToUtcSlow(int64_t local, uint64_t generation) {
    const QTimeZone tz = QTimeZone::systemTimeZone();
    if (tz.isValid()) {
        const Resolution r = resolveWithZone(tz, local);
        if (r.resolved && !r.unique) return r.utc;  // a repeated or skipped time: not cached
        if (r.resolved && qtOffsetAtLocal(local) == local - r.utc) {
            refreshWindow(&tz, local, r.utc, generation);
            return r.utc;
        }
    }
    // No zone data, or it disagrees with the C library: QDateTime's local time decides.
    if (const auto offset = qtOffsetAtLocal(local)) {
        refreshWindow(nullptr, local, local - *offset, generation);
        return local - *offset;
    }
    // Skipped by a change of the clocks: read with the offset in force before it.
    for (int64_t back = 3600; back <= 3 * 3600; back += 3600) {
        if (const auto offset = qtOffsetAtLocal(local - back)) return local - *offset;
    }
    return std::nullopt;
}

// Converts a pattern of the settings tables (Unicode date-pattern letters) into the format
// language of QDateTime::toString. Letters with no Qt counterpart are dropped.
QString mapPatternToken(QChar letter, int count) {
    switch (letter.unicode()) {
        case 'y':
        case 'Y':
        case 'u':
            return count == 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
        case 'M':
        case 'L':
            if (count >= 4) return QStringLiteral("MMMM");
            return QString(count, QLatin1Char('M'));
        case 'd':
            return count == 1 ? QStringLiteral("d") : QStringLiteral("dd");
        case 'E':
            return count >= 4 ? QStringLiteral("dddd") : QStringLiteral("ddd");
        case 'e':
        case 'c':
            if (count >= 4) return QStringLiteral("dddd");
            return count == 3 ? QStringLiteral("ddd") : QString();
        case 'a':
            return QStringLiteral("AP");
        case 'h':
        case 'K':
            return count == 1 ? QStringLiteral("h") : QStringLiteral("hh");
        case 'H':
        case 'k':
            return count == 1 ? QStringLiteral("H") : QStringLiteral("HH");
        case 'm':
            return count == 1 ? QStringLiteral("m") : QStringLiteral("mm");
        case 's':
            return count == 1 ? QStringLiteral("s") : QStringLiteral("ss");
        case 'S':
            return count >= 3 ? QStringLiteral("zzz") : QStringLiteral("z");
        case 'z':
        case 'Z':
        case 'v':
        case 'V':
        case 'O':
        case 'X':
        case 'x':
            return QStringLiteral("t");
        default:
            return QString();
    }
}

bool isPatternLetter(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// Literal text in Qt's quoting: one quoted run with quotes doubled inside; a text of quotes
// alone as "''" each (a quoted run of them would read differently).
void appendQtLiteral(QString& out, const QString& literal) {
    if (literal.isEmpty()) return;
    QString escaped = literal;
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    if (literal.count(QLatin1Char('\'')) == literal.size()) {
        out += escaped;
        return;
    }
    out += QLatin1Char('\'');
    out += escaped;
    out += QLatin1Char('\'');
}

QString formatLocal(const QDateTime& date, const QString& pattern) {
    if (!date.isValid()) return QString();
    // Screens and reports format many dates with the same few patterns.
    thread_local QString lastPattern;
    thread_local QString lastQtFormat;
    thread_local bool hasLast = false;
    if (!hasLast || pattern != lastPattern) {
        lastPattern = pattern;
        lastQtFormat = DateHelper::toQtFormat(pattern);
        hasLast = true;
    }
    return QLocale().toString(date.toLocalTime(), lastQtFormat);
}

}  // namespace

std::optional<QDateTime> DateHelper::fromLocalFields(int year, int month, int day, int hour,
                                                     int minute, int second) {
    if (!validFields(year, month, day, hour, minute, second)) return std::nullopt;
    const int64_t local = localSeconds(year, month, day, hour, minute, second);
    const uint64_t generation = gZoneGeneration.load(std::memory_order_relaxed);
    const ZoneWindow& w = tWindow;
    int64_t utc;
    if (w.generation == generation && local >= w.localBegin && local < w.localEnd) {
        utc = local - w.offset;
    } else {
        const auto slow = localToUtcSlow(local, generation);
        if (!slow) return std::nullopt;
        utc = *slow;
    }
    return QDateTime::fromMSecsSinceEpoch(utc * 1000, Qt::UTC);
}

void DateHelper::resetLocalZoneCache() {
    gZoneGeneration.fetch_add(1, std::memory_order_relaxed);
}

std::optional<QDateTime> DateHelper::initWithBytes(const uint8_t* b) {
    if (b == nullptr) return std::nullopt;
    // b[2] is the weekday, which the loggers write but nobody reads.
    return fromLocalFields(b[0] + 2000, b[1], b[3], b[4], b[5], b[6]);
}

std::optional<QDateTime> DateHelper::initWithComBytes(const uint8_t* b) {
    if (b == nullptr) return std::nullopt;
    return fromLocalFields((b[0] << 8) | b[1], b[2], b[3], b[4], b[5], b[6]);
}

void DateHelper::toBytes(const QDateTime& date, uint8_t* b) {
    if (!date.isValid() || b == nullptr) return;
    const QDateTime local = date.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    b[0] = static_cast<uint8_t>((d.year() - 2000) & 0xFF);
    b[1] = static_cast<uint8_t>(d.month());
    b[2] = static_cast<uint8_t>(d.dayOfWeek() % 7 + 1);  // Qt: Monday 1 .. Sunday 7
    b[3] = static_cast<uint8_t>(d.day());
    b[4] = static_cast<uint8_t>(t.hour());
    b[5] = static_cast<uint8_t>(t.minute());
    b[6] = static_cast<uint8_t>(t.second());
}

QString DateHelper::userDatePattern() {
    const int option = QSettings().value(QStringLiteral("dateFormat")).toInt();
    return DeviceDict::sharedInstance().getDateFormat(option);
}

QString DateHelper::format(const QDateTime& date) {
    if (!date.isValid()) return QString();
    return formatLocal(date, userDatePattern() + QStringLiteral(" HH:mm:ss"));
}

QString DateHelper::formatDate(const QDateTime& date) {
    if (!date.isValid()) return QString();
    return formatLocal(date, userDatePattern());
}

QString DateHelper::formatTime(const QDateTime& date) {
    return formatLocal(date, QStringLiteral("HH:mm:ss"));
}

QString DateHelper::formatDate(const QDateTime& date, const QString& pattern) {
    return formatLocal(date, pattern);
}

QString DateHelper::formatTime(const QDateTime& date, const QString& pattern) {
    return formatLocal(date, pattern);
}

QDateTime DateHelper::dateByAdd(const QDateTime& date, int count, uint64_t unit) {
    if (!date.isValid()) return date;
    switch (unit) {
        case kUnitYear:
            return date.toLocalTime().addYears(count).toUTC();
        case kUnitMonth:
            return date.toLocalTime().addMonths(count).toUTC();
        case kUnitDay:
            return date.toLocalTime().addDays(count).toUTC();
        case kUnitHour:
            return date.toUTC().addSecs(qint64(count) * 3600);
        case kUnitMinute:
            return date.toUTC().addSecs(qint64(count) * 60);
        case kUnitSecond:
            return date.toUTC().addSecs(qint64(count));
        default:
            return date;
    }
}

QString DateHelper::toQtFormat(const QString& pattern) {
    QString out;
    QString literal;
    const qsizetype n = pattern.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            if (i + 1 < n && pattern.at(i + 1) == QLatin1Char('\'')) {  // '' is a quote
                literal += c;
                i += 2;
                continue;
            }
            ++i;  // quoted text up to the closing quote; '' inside is a quote
            while (i < n) {
                if (pattern.at(i) == QLatin1Char('\'')) {
                    if (i + 1 < n && pattern.at(i + 1) == QLatin1Char('\'')) {
                        literal += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                literal += pattern.at(i++);
            }
            continue;
        }
        if (isPatternLetter(c)) {
            int count = 0;
            while (i < n && pattern.at(i) == c) {
                ++count;
                ++i;
            }
            appendQtLiteral(out, literal);
            literal.clear();
            out += mapPatternToken(c, count);
            continue;
        }
        literal += c;
        ++i;
    }
    appendQtLiteral(out, literal);
    return out;
}
