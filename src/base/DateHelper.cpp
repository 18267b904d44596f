#include "base/DateHelper.h"

#include <QDate>
#include <QLocale>
#include <QTime>
#include <QTimeZone>
#include <atomic>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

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

// One piece of a date pattern: a run of one pattern letter, or literal text with its quotes
// resolved ('...' quotes text, '' is a quote).
struct PatternPiece {
    QChar letter;   // null for literal text
    int count = 0;  // how often the letter is repeated
    QString literal;
};

// The pieces of a pattern (the settings' Unicode patterns and Qt's format strings quote and
// repeat letters alike); literal text between two letter runs is one piece.
std::vector<PatternPiece> splitPattern(const QString& pattern) {
    std::vector<PatternPiece> pieces;
    QString literal;
    const auto flushLiteral = [&] {
        if (literal.isEmpty()) return;
        pieces.push_back({QChar(), 0, literal});
        literal.clear();
    };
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
            flushLiteral();
            pieces.push_back({c, count, QString()});
            continue;
        }
        literal += c;
        ++i;
    }
    flushLiteral();
    return pieces;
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

// The UTC stretch around the last instant a thread asked about over which the C library (which
// QDateTime's local time uses) gives one offset. Reports and tables write the dates of many
// consecutive readings: the zone is asked again about once a day of readings.
struct UtcWindow {
    uint64_t generation = 0;  // 0: empty
    int64_t begin = 0;        // UTC epoch seconds, inclusive
    int64_t end = 0;          // exclusive
    int64_t offset = 0;       // local minus UTC, seconds
};

thread_local UtcWindow tUtcWindow;
// The zone generation this thread last re-read TZ for: localtime_r itself does not re-read it.
thread_local uint64_t tTzGeneration = 0;

std::optional<int64_t> cOffsetAtUtc(int64_t utc) {
    const auto t = static_cast<time_t>(utc);
    struct tm fields {};
    if (localtime_r(&t, &fields) == nullptr) return std::nullopt;
    return int64_t(fields.tm_gmtoff);
}

int64_t floorTo(int64_t value, int64_t step) {
    const int64_t q = value / step;
    return (value % step != 0 && value < 0 ? q - 1 : q) * step;
}

int64_t offsetAtUtc(int64_t utc) {
    const uint64_t generation = DateHelper::zoneGeneration().load(std::memory_order_relaxed);
    UtcWindow& w = tUtcWindow;
    if (w.generation == generation && utc >= w.begin && utc < w.end) return w.offset;
    if (tTzGeneration != generation) {
        tzset();
        tTzGeneration = generation;
    }
    const std::optional<int64_t> offset = cOffsetAtUtc(utc);
    if (!offset) {
        w.generation = 0;
        return QDateTime::fromSecsSinceEpoch(utc, Qt::UTC).toLocalTime().offsetFromUtc();
    }
    // The day, or failing that the hour, around the instant when the offset is the same at both
    // of its ends (no zone changes its offset twice within a day).
    for (const int64_t span : {kSecondsPerDay, int64_t(3600)}) {
        const int64_t begin = floorTo(utc, span);
        if (cOffsetAtUtc(begin) == offset && cOffsetAtUtc(begin + span - 1) == offset) {
            w = UtcWindow{generation, begin, begin + span, *offset};
            return *offset;
        }
    }
    w.generation = 0;
    return *offset;
}

// Proleptic Gregorian date of a day count from 1970-01-01 (H. Hinnant's civil_from_days).
void civilFromDays(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(int64_t(yoe) + era * 400 + (month <= 2 ? 1 : 0));
}

// A QDateTime format reduced to numeric fields and literal text, which is written without
// QLocale. Formats with names (months, weekdays), AM/PM, fractions or zones are not reduced and
// go through QLocale as before.
struct CompiledFormat {
    enum class Field : uint8_t {
        Literal,
        Year4,
        Year2,
        Month2,
        Month1,
        Day2,
        Day1,
        Hour2,
        Hour1,
        Minute2,
        Minute1,
        Second2,
        Second1
    };
    struct Token {
        Field field = Field::Literal;
        QString literal;
        QByteArray utf8;  // the literal in UTF-8
    };
    bool direct = false;
    std::vector<Token> tokens;
    size_t utf8Bound = 0;  // the longest UTF-8 text the tokens can write
};

std::optional<CompiledFormat::Field> numericField(QChar letter, int count) {
    using F = CompiledFormat::Field;
    switch (letter.unicode()) {
        case 'y':
            if (count == 4) return F::Year4;
            if (count == 2) return F::Year2;
            return std::nullopt;
        case 'M':
            if (count == 2) return F::Month2;
            if (count == 1) return F::Month1;
            return std::nullopt;
        case 'd':
            if (count == 2) return F::Day2;
            if (count == 1) return F::Day1;
            return std::nullopt;
        case 'H':
            if (count == 2) return F::Hour2;
            if (count == 1) return F::Hour1;
            return std::nullopt;
        case 'm':
            if (count == 2) return F::Minute2;
            if (count == 1) return F::Minute1;
            return std::nullopt;
        case 's':
            if (count == 2) return F::Second2;
            if (count == 1) return F::Second1;
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

CompiledFormat compileFormat(const QString& qtFormat) {
    CompiledFormat out;
    for (const PatternPiece& piece : splitPattern(qtFormat)) {
        if (piece.count == 0) {
            out.tokens.push_back(
                {CompiledFormat::Field::Literal, piece.literal, piece.literal.toUtf8()});
            continue;
        }
        const auto field = numericField(piece.letter, piece.count);
        if (!field) return CompiledFormat{};  // not direct
        out.tokens.push_back({*field, QString(), QByteArray()});
    }
    for (const CompiledFormat::Token& token : out.tokens) {
        out.utf8Bound +=
            token.field == CompiledFormat::Field::Literal ? size_t(token.utf8.size()) : 11;
    }
    out.direct = true;
    return out;
}

// The value and least number of digits of a numeric token.
struct FieldNumber {
    int value;
    int width;
};

FieldNumber fieldNumber(CompiledFormat::Field field, const DateHelper::LocalFields& f) {
    using F = CompiledFormat::Field;
    switch (field) {
        case F::Year4:
            return {f.year, 4};
        case F::Year2:
            return {f.year % 100, 2};
        case F::Month2:
            return {f.month, 2};
        case F::Month1:
            return {f.month, 1};
        case F::Day2:
            return {f.day, 2};
        case F::Day1:
            return {f.day, 1};
        case F::Hour2:
            return {f.hour, 2};
        case F::Hour1:
            return {f.hour, 1};
        case F::Minute2:
            return {f.minute, 2};
        case F::Minute1:
            return {f.minute, 1};
        case F::Second2:
            return {f.second, 2};
        case F::Second1:
            return {f.second, 1};
        case F::Literal:
            break;
    }
    return {0, 0};
}

// Writes the number at `out` (at least `width` digits, at most 11) and answers the end.
char* writeNumber(char* out, int value, int width) {
    char digits[12];
    int len = 0;
    auto v = static_cast<unsigned>(value < 0 ? 0 : value);
    do {
        digits[len++] = char('0' + v % 10);
        v /= 10;
    } while (v != 0 && len < 11);
    for (int pad = len; pad < width; ++pad) *out++ = '0';
    while (len > 0) *out++ = digits[--len];
    return out;
}

QString writeDirect(const CompiledFormat& format, const DateHelper::LocalFields& f) {
    QString out;
    out.reserve(24);
    for (const CompiledFormat::Token& token : format.tokens) {
        if (token.field == CompiledFormat::Field::Literal) {
            out += token.literal;
            continue;
        }
        char digits[12];
        const FieldNumber n = fieldNumber(token.field, f);
        const char* end = writeNumber(digits, n.value, n.width);
        out += QLatin1StringView(digits, end - digits);
    }
    return out;
}

// The same text as writeDirect, in UTF-8, appended to `out`.
void writeDirectUtf8(const CompiledFormat& format, const DateHelper::LocalFields& f,
                     std::string& out) {
    const size_t start = out.size();
    out.resize(start + format.utf8Bound);
    char* p = out.data() + start;
    for (const CompiledFormat::Token& token : format.tokens) {
        if (token.field == CompiledFormat::Field::Literal) {
            std::memcpy(p, token.utf8.constData(), size_t(token.utf8.size()));
            p += token.utf8.size();
            continue;
        }
        const FieldNumber n = fieldNumber(token.field, f);
        p = writeNumber(p, n.value, n.width);
    }
    out.resize(size_t(p - out.data()));
}

// Screens and reports format many dates with the same few patterns: each thread keeps the last
// pattern compiled for the current locale.
struct FormatCache {
    bool filled = false;
    QString pattern;
    QString qtFormat;
    QLocale locale;
    CompiledFormat compiled;
};

const FormatCache& formatCache(const QString& pattern) {
    thread_local FormatCache cache;
    const QLocale locale;
    if (!cache.filled || pattern != cache.pattern || locale != cache.locale) {
        cache.pattern = pattern;
        cache.qtFormat = DateHelper::toQtFormat(pattern);
        cache.locale = locale;
        cache.compiled = compileFormat(cache.qtFormat);
        // Written by hand only where QLocale would write plain ASCII digits.
        if (locale.zeroDigit() != QStringLiteral("0")) cache.compiled.direct = false;
        cache.filled = true;
    }
    return cache;
}

QString formatLocal(const QDateTime& date, const QString& pattern) {
    if (!date.isValid()) return QString();
    const FormatCache& cache = formatCache(pattern);
    if (cache.compiled.direct) {
        const qint64 ms = date.toMSecsSinceEpoch();
        const int64_t secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        const DateHelper::LocalFields fields = DateHelper::localFields(secs);
        if (fields.year >= 1 && fields.year <= 9999) return writeDirect(cache.compiled, fields);
    }
    return cache.locale.toString(date.toLocalTime(), cache.qtFormat);
}

}  // namespace

std::optional<QDateTime> DateHelper::fromLocalFields(int year, int month, int day, int hour,
                                                     int minute, int second) {
    const auto utc = utcSecondsFromLocalFields(year, month, day, hour, minute, second);
    if (!utc) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*utc * 1000, Qt::UTC);
}

std::optional<int64_t> DateHelper::utcSecondsFromLocalFields(int year, int month, int day, int hour,
                                                             int minute, int second) {
    if (!validFields(year, month, day, hour, minute, second)) return std::nullopt;
    const int64_t local = localSeconds(year, month, day, hour, minute, second);
    const uint64_t generation = zoneGeneration().load(std::memory_order_relaxed);
    const ZoneWindow& w = tWindow;
    int64_t utc;
    if (w.generation == generation && local >= w.localBegin && local < w.localEnd) {
        utc = local - w.offset;
    } else {
        const auto slow = localToUtcSlow(local, generation);
        if (!slow) return std::nullopt;
        utc = *slow;
    }
    return utc;
}

bool DateHelper::LocalToUtc::slow(int year, int month, int day, int hour, int minute, int second,
                                  int64_t& utc) {
    if (year != lastYear_ || month != lastMonth_ || day != lastDay_) {
        if (!validFields(year, month, day, 0, 0, 0)) return false;
        lastYear_ = year;
        lastMonth_ = month;
        lastDay_ = day;
        lastDayStart_ = daysFromCivil(year, unsigned(month), unsigned(day)) * kSecondsPerDay;
    }
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return false;
    const int64_t local = lastDayStart_ + hour * 3600 + minute * 60 + second;
    const auto answer = utcSecondsFromLocalFields(year, month, day, hour, minute, second);
    if (!answer) return false;
    utc = *answer;
    // Take over this thread's window when the answer came from it (it holds the time).
    const ZoneWindow& w = tWindow;
    if (w.generation == zoneGeneration().load(std::memory_order_relaxed) && local >= w.localBegin &&
        local < w.localEnd && utc == local - w.offset) {
        generation_ = w.generation;
        localBegin_ = w.localBegin;
        localEnd_ = w.localEnd;
        offset_ = w.offset;
    }
    return true;
}

DateHelper::LocalFields DateHelper::localFields(int64_t utcSeconds) {
    const int64_t local = utcSeconds + offsetAtUtc(utcSeconds);
    const int64_t days = floorTo(local, kSecondsPerDay) / kSecondsPerDay;
    const int64_t secs = local - days * kSecondsPerDay;
    LocalFields f;
    civilFromDays(days, f.year, f.month, f.day);
    f.hour = int(secs / 3600);
    f.minute = int(secs / 60 % 60);
    f.second = int(secs % 60);
    f.dayOfWeek = int(((days % 7) + 7 + 3) % 7) + 1;
    return f;
}

void DateHelper::resetLocalZoneCache() {
    zoneGeneration().fetch_add(1, std::memory_order_relaxed);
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

QString DateHelper::formatTime(const QDateTime& date) {
    return formatLocal(date, QStringLiteral("HH:mm:ss"));
}

QString DateHelper::formatDate(const QDateTime& date, const QString& pattern) {
    return formatLocal(date, pattern);
}

bool DateHelper::appendDateUtf8(int64_t utcMsecs, const QString& pattern, std::string& out) {
    const FormatCache& cache = formatCache(pattern);
    if (!cache.compiled.direct) return false;
    const int64_t secs = utcMsecs >= 0 ? utcMsecs / 1000 : -((-utcMsecs + 999) / 1000);
    const DateHelper::LocalFields fields = DateHelper::localFields(secs);
    if (fields.year < 1 || fields.year > 9999) return false;
    writeDirectUtf8(cache.compiled, fields, out);
    return true;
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
    for (const PatternPiece& piece : splitPattern(pattern)) {
        if (piece.count == 0)
            appendQtLiteral(out, piece.literal);
        else
            out += mapPatternToken(piece.letter, piece.count);
    }
    return out;
}
