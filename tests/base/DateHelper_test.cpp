#include "base/DateHelper.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>
#include <QSettings>
#include <QTime>
#include <QTimeZone>
#include <array>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "devices/DeviceDict.h"
#include "until/UserDateFormat.h"

namespace {

using Bytes7 = std::array<uint8_t, 7>;

QDateTime localDateTime(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

// Switches the process's local zone for one test and back. Skips when the zone database lacks
// the zone.
class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const char* zone)
        : hadOld_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ")) {
        qputenv("TZ", zone);
        tzset();
        DateHelper::resetLocalZoneCache();
    }
    ~ScopedTimeZone() {
        if (hadOld_) {
            qputenv("TZ", old_);
        } else {
            qunsetenv("TZ");
        }
        tzset();
        DateHelper::resetLocalZoneCache();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

    static bool available(const char* zone) { return QTimeZone(QByteArray(zone)).isValid(); }

  private:
    bool hadOld_;
    QByteArray old_;
};

#define REQUIRE_ZONE(zone) \
    if (!ScopedTimeZone::available(zone)) GTEST_SKIP() << "no zone data for " << zone

TEST(DateHelper, RejectsImpossibleDeviceDates) {
    const Bytes7 invalid[] = {
        {24, 2, 1, 30, 0, 0, 0},                     // 30 February
        {23, 2, 1, 29, 0, 0, 0},                     // 2023 is no leap year
        {24, 4, 1, 31, 0, 0, 0},                     // 31 April
        {24, 0, 1, 10, 0, 0, 0},                     // month 0
        {24, 13, 1, 10, 0, 0, 0},                    // month 13
        {24, 5, 1, 0, 0, 0, 0},                      // day 0
        {24, 5, 1, 10, 24, 0, 0},                    // hour 24
        {24, 5, 1, 10, 23, 60, 0},                   // minute 60
        {24, 5, 1, 10, 23, 59, 60},                  // second 60
        {0, 0, 0, 0, 0, 0, 0},                       // cleared field
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // erased flash
    };
    for (const auto& b : invalid) {
        EXPECT_FALSE(DateHelper::initWithBytes(b.data()).has_value())
            << int(b[0]) << "-" << int(b[1]) << "-" << int(b[3]) << " " << int(b[4]) << ":"
            << int(b[5]) << ":" << int(b[6]);
    }
    EXPECT_FALSE(DateHelper::initWithBytes(nullptr).has_value());
}

TEST(DateHelper, DecodesDeviceAndSerialDatesAsLocalTime) {
    const Bytes7 leap{24, 2, 99, 29, 23, 59, 59};  // the weekday byte is never read
    const auto date = DateHelper::initWithBytes(leap.data());
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(date->timeSpec(), Qt::UTC);
    EXPECT_EQ(*date, localDateTime(2024, 2, 29, 23, 59, 59));
    EXPECT_EQ(date->toLocalTime().date(), QDate(2024, 2, 29));
    EXPECT_EQ(date->toLocalTime().time(), QTime(23, 59, 59));

    const Bytes7 serial{0x07, 0xE8, 2, 29, 23, 59, 59};
    const auto com = DateHelper::initWithComBytes(serial.data());
    ASSERT_TRUE(com.has_value());
    EXPECT_EQ(*com, *date);

    const Bytes7 serialInvalid[] = {
        {0x07, 0xE8, 2, 30, 0, 0, 0},
        {0x00, 0x00, 1, 1, 0, 0, 0},  // year 0
        {0x00, 0x00, 0, 0, 0, 0, 0},
        {0x07, 0xE8, 12, 31, 24, 0, 0},
    };
    for (const auto& b : serialInvalid) {
        EXPECT_FALSE(DateHelper::initWithComBytes(b.data()).has_value()) << int(b[2]);
    }
}

TEST(DateHelper, ToBytesWritesLocalFieldsAndSundayAsOne) {
    const struct {
        QDate day;
        uint8_t weekday;
    } cases[] = {
        {QDate(2024, 3, 3), 1},    // Sunday
        {QDate(2024, 3, 4), 2},    // Monday
        {QDate(2024, 3, 9), 7},    // Saturday
        {QDate(2099, 12, 31), 5},  // Thursday
    };
    for (const auto& c : cases) {
        const QDateTime utc = QDateTime(c.day, QTime(13, 45, 7), Qt::LocalTime).toUTC();
        Bytes7 b{};
        DateHelper::toBytes(utc, b.data());
        EXPECT_EQ(b, (Bytes7{uint8_t(c.day.year() - 2000), uint8_t(c.day.month()), c.weekday,
                             uint8_t(c.day.day()), 13, 45, 7}))
            << c.day.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(DateHelper::initWithBytes(b.data()), utc);
    }

    Bytes7 untouched{1, 2, 3, 4, 5, 6, 7};
    DateHelper::toBytes(QDateTime(), untouched.data());
    EXPECT_EQ(untouched, (Bytes7{1, 2, 3, 4, 5, 6, 7}));
}

TEST(DateHelper, DateByAddMovesByEachUnitAndIgnoresOthers) {
    const QDateTime start = localDateTime(2024, 1, 31, 10, 20, 30).toUTC();
    const struct {
        uint64_t unit;
        int count;
        QDateTime expected;
    } cases[] = {
        {DateHelper::kUnitYear, 1, localDateTime(2025, 1, 31, 10, 20, 30)},
        {DateHelper::kUnitMonth, 1, localDateTime(2024, 2, 29, 10, 20, 30)},  // clamped
        {DateHelper::kUnitMonth, -2, localDateTime(2023, 11, 30, 10, 20, 30)},
        {DateHelper::kUnitDay, 30, localDateTime(2024, 3, 1, 10, 20, 30)},
        {DateHelper::kUnitHour, -11, start.addSecs(-11 * 3600)},
        {DateHelper::kUnitMinute, 100, start.addSecs(6000)},
        {DateHelper::kUnitSecond, 30, start.addSecs(30)},
        {512, 5, start},  // weekday unit
        {0, 5, start},
        {2, 5, start},  // era
        {DateHelper::kUnitDay | DateHelper::kUnitHour, 5, start},
    };
    for (const auto& c : cases) {
        const QDateTime moved = DateHelper::dateByAdd(start, c.count, c.unit);
        EXPECT_EQ(moved, c.expected) << "unit " << c.unit << " count " << c.count;
    }
    EXPECT_FALSE(DateHelper::dateByAdd(QDateTime(), 1, DateHelper::kUnitDay).isValid());
}

// A pattern letter converter is easy to get subtly wrong; compare whole texts.
TEST(DateHelper, FormatsSettingsPatterns) {
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDateTime date = localDateTime(2024, 3, 5, 14, 7, 9).toUTC();
    const struct {
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"yyyy-MM-dd", "2024-03-05"},
        {"MM/dd/yyyy", "03/05/2024"},
        {"dd/MM/yyyy", "05/03/2024"},
        {"dd.MM.yy", "05.03.24"},
        {"yyyy/M/d", "2024/3/5"},
        {"yyyy年MM月dd日", "2024年03月05日"},
        {"EEE, MMM d, yyyy", "Tue, Mar 5, 2024"},
        {"EEEE d MMMM", "Tuesday 5 March"},
        {"HH:mm:ss", "14:07:09"},
        {"hh:mm:ss a", "02:07:09 PM"},
        {"h:mm a", "2:07 PM"},
        {"yyyy'T'HH", "2024T14"},
        {"d 'de' MMMM", "5 de March"},
        {"'o''clock' H", "o'clock 14"},
        {"''yy''", "'24'"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateHelper::formatDate(date, QString::fromUtf8(c.pattern)),
                  QString::fromUtf8(c.expected))
            << c.pattern << " -> "
            << DateHelper::toQtFormat(QString::fromUtf8(c.pattern)).toStdString();
    }
    // The UTF-8 writer of long tables writes the same text where it can, appending to what the
    // buffer holds, and leaves the buffer alone where only QLocale can write the text.
    for (const auto& c : cases) {
        std::string out = "row:";
        const bool written =
            DateHelper::appendDateUtf8(date.toMSecsSinceEpoch(), QString::fromUtf8(c.pattern), out);
        EXPECT_EQ(out, written ? std::string("row:") + c.expected : std::string("row:"))
            << c.pattern;
        // Month and weekday names and AM/PM are the locale's words.
        const std::string_view pattern(c.pattern);
        const bool numeric =
            pattern.find("MMM") == pattern.npos && pattern.find_first_of("Ea") == pattern.npos;
        EXPECT_EQ(written, numeric) << c.pattern;
    }
    std::string beyond;
    EXPECT_FALSE(DateHelper::appendDateUtf8(
        QDateTime(QDate(10000, 6, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch(),
        QStringLiteral("yyyy-MM-dd"), beyond));
    EXPECT_EQ(beyond, "");
    EXPECT_EQ(DateHelper::formatTime(date), QStringLiteral("14:07:09"));
    EXPECT_EQ(DateHelper::formatTime(date, QStringLiteral("HH:mm")), QStringLiteral("14:07"));
    EXPECT_EQ(DateHelper::formatDate(QDateTime(), QStringLiteral("yyyy")), QString());
    EXPECT_EQ(UserDateFormat::format(QDateTime()), QString());
    QLocale::setDefault(previous);
}

// format/formatDate take the user's pattern from the "dateFormat" setting through the
// "DateFormat" table.
TEST(DateHelper, FormatUsesTheUserDatePattern) {
    DeviceDict& dict = DeviceDict::sharedInstance();
    const auto saved = dict.dicts();
    DeviceDict::Tables tables = saved.value_or(DeviceDict::Tables{});
    tables.insert(QStringLiteral("DateFormat"),
                  {{0, QStringLiteral("yyyy-MM-dd")}, {7, QStringLiteral("dd/MM/yyyy")}});
    dict.setDicts(tables);

    QSettings settings;
    const QVariant savedSetting = settings.value(QStringLiteral("dateFormat"));
    const QDateTime date = localDateTime(2024, 3, 5, 14, 7, 9).toUTC();

    settings.remove(QStringLiteral("dateFormat"));  // absent reads as 0
    EXPECT_EQ(UserDateFormat::format(date), QStringLiteral("2024-03-05 14:07:09"));
    settings.setValue(QStringLiteral("dateFormat"), 7);
    EXPECT_EQ(UserDateFormat::format(date), QStringLiteral("05/03/2024 14:07:09"));
    EXPECT_EQ(UserDateFormat::formatDate(date), QStringLiteral("05/03/2024"));
    settings.setValue(QStringLiteral("dateFormat"), 42);  // not in the table: empty pattern
    EXPECT_EQ(UserDateFormat::format(date), QStringLiteral(" 14:07:09"));
    EXPECT_EQ(UserDateFormat::formatDate(date), QString());

    if (savedSetting.isValid()) {
        settings.setValue(QStringLiteral("dateFormat"), savedSetting);
    } else {
        settings.remove(QStringLiteral("dateFormat"));
    }
    dict.setDicts(saved);
}

// What a local time should convert to, worked out from QDateTime alone: its instant when the
// time occurs once; the later instant when it occurs twice (clocks going back); for a time the
// clocks skip, the time read with the offset in force before the change.
QDateTime expectedInstant(const QDate& d, const QTime& t) {
    const QDateTime reference(d, t, Qt::LocalTime);
    if (!reference.isValid()) {
        // The same wall time three hours earlier exists; three elapsed hours later is the answer.
        const QDateTime earlierWall = QDateTime(d, t, Qt::UTC).addSecs(-3 * 3600);
        return QDateTime(earlierWall.date(), earlierWall.time(), Qt::LocalTime)
            .toUTC()
            .addSecs(3 * 3600);
    }
    QDateTime expected = reference.toUTC();
    for (int delta : {-3600, -1800, 1800, 3600}) {
        const QDateTime other = reference.toUTC().addSecs(delta);
        const QDateTime shown = other.toLocalTime();
        if (shown.date() == d && shown.time() == t && other > expected) expected = other;
    }
    return expected;
}

// The fast conversion must agree with QDateTime, in zones with daylight saving, half-hour
// changes and none, over years of readings.
TEST(DateHelper, CachedConversionAgreesWithQDateTime) {
    for (const char* zone : {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe",
                             "America/St_Johns", "Asia/Shanghai", "UTC"}) {
        if (!ScopedTimeZone::available(zone)) continue;
        ScopedTimeZone tz(zone);
        SCOPED_TRACE(zone);
        int mismatches = 0;
        // A download's converter, fed the same run, must answer the same.
        DateHelper::LocalToUtc download;
        // Readings every 41 min 1 s cross each change at varied minutes; the second span goes
        // past 2038, where the zone data switch from tables to rules.
        const struct {
            QDateTime begin;
            QDateTime end;
            int step;
        } spans[] = {
            {QDateTime(QDate(2021, 1, 1), QTime(0, 3), Qt::UTC),
             QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC), 41 * 60 + 1},
            {QDateTime(QDate(2036, 6, 1), QTime(0, 3), Qt::UTC),
             QDateTime(QDate(2040, 6, 1), QTime(0, 0), Qt::UTC), 3 * 3600 + 7 * 60 + 1},
        };
        for (const auto& span : spans)
            for (QDateTime t = span.begin; t < span.end && mismatches < 5;
                 t = t.addSecs(span.step)) {
                // t's fields are used as local fields, so skipped and repeated times occur too.
                const QDate d = t.date();
                const QTime tm = t.time();
                const auto fast = DateHelper::fromLocalFields(d.year(), d.month(), d.day(),
                                                              tm.hour(), tm.minute(), tm.second());
                const QDateTime expected = expectedInstant(d, tm);
                const auto run =
                    download(d.year(), d.month(), d.day(), tm.hour(), tm.minute(), tm.second());
                if (!run || *run * 1000 != expected.toMSecsSinceEpoch()) {
                    ++mismatches;
                    ADD_FAILURE() << t.toString(Qt::ISODate).toStdString() << " run "
                                  << (run ? std::to_string(*run) : "none");
                }
                if (!fast || *fast != expected || fast->timeSpec() != Qt::UTC) {
                    ++mismatches;
                    ADD_FAILURE() << t.toString(Qt::ISODate).toStdString() << " fast "
                                  << (fast ? fast->toString(Qt::ISODate).toStdString() : "none")
                                  << " expected " << expected.toString(Qt::ISODate).toStdString();
                }
            }
    }
}

// A download's converter refuses what a reading's fields cannot name, between valid readings of
// the same day, so no cached day or window lets an impossible time through.
TEST(DateHelper, DownloadConverterRefusesImpossibleFields) {
    DateHelper::LocalToUtc download;
    const std::array<int, 6> fields[] = {
        {2024, 2, 29, 10, 0, 0},  {2024, 2, 29, 24, 0, 0}, {2024, 2, 29, 10, 60, 0},
        {2024, 2, 29, 10, 0, 60}, {2024, 2, 30, 10, 0, 0}, {2023, 2, 29, 10, 0, 0},
        {2024, 13, 1, 0, 0, 0},   {2024, 0, 1, 0, 0, 0},   {2024, 2, 29, 10, 0, 1},
        {0, 1, 1, 0, 0, 0},       {2024, 2, 29, -1, 0, 0},
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(testing::PrintToString(f));
        const auto expected =
            DateHelper::utcSecondsFromLocalFields(f[0], f[1], f[2], f[3], f[4], f[5]);
        EXPECT_EQ(download(f[0], f[1], f[2], f[3], f[4], f[5]), expected);
    }
}

TEST(DateHelper, DaylightSavingChangesInBerlin) {
    REQUIRE_ZONE("Europe/Berlin");
    ScopedTimeZone tz("Europe/Berlin");
    auto utcOf = [](int y, int mo, int d, int h, int mi, int s) {
        return DateHelper::fromLocalFields(y, mo, d, h, mi, s);
    };
    auto utc = [](int y, int mo, int d, int h, int mi, int s) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
    };
    // Spring: 02:00-02:59 does not exist.
    EXPECT_EQ(utcOf(2024, 3, 31, 1, 59, 59), utc(2024, 3, 31, 0, 59, 59));
    EXPECT_EQ(utcOf(2024, 3, 31, 3, 0, 0), utc(2024, 3, 31, 1, 0, 0));
    EXPECT_EQ(utcOf(2024, 3, 30, 12, 0, 0), utc(2024, 3, 30, 11, 0, 0));
    EXPECT_EQ(utcOf(2024, 4, 1, 12, 0, 0), utc(2024, 4, 1, 10, 0, 0));
    // A logger clock may still show a skipped time: read with winter time, it lands at 03:30.
    EXPECT_EQ(utcOf(2024, 3, 31, 2, 30, 0), utc(2024, 3, 31, 1, 30, 0));

    // Autumn: 02:00-02:59 happens twice; the later (winter time) instant is taken, whatever
    // was converted before.
    EXPECT_EQ(utcOf(2024, 10, 27, 1, 59, 0), utc(2024, 10, 26, 23, 59, 0));
    EXPECT_EQ(utcOf(2024, 10, 27, 2, 30, 0), utc(2024, 10, 27, 1, 30, 0));
    EXPECT_EQ(utcOf(2024, 10, 27, 3, 0, 0), utc(2024, 10, 27, 2, 0, 0));
    EXPECT_EQ(utcOf(2024, 10, 27, 2, 30, 0), utc(2024, 10, 27, 1, 30, 0));

    // Dates written for the logger show the local wall clock on both sides of the change.
    Bytes7 b{};
    DateHelper::toBytes(utc(2024, 3, 31, 1, 0, 0), b.data());
    EXPECT_EQ(b, (Bytes7{24, 3, 1, 31, 3, 0, 0}));
    DateHelper::toBytes(utc(2024, 3, 31, 0, 59, 0), b.data());
    EXPECT_EQ(b, (Bytes7{24, 3, 1, 31, 1, 59, 0}));

    // Calendar days keep the wall-clock time; hours are elapsed time.
    const QDateTime noonBefore = *utcOf(2024, 3, 30, 12, 0, 0);
    EXPECT_EQ(DateHelper::dateByAdd(noonBefore, 1, DateHelper::kUnitDay),
              utc(2024, 3, 31, 10, 0, 0));
    EXPECT_EQ(DateHelper::dateByAdd(noonBefore, 24, DateHelper::kUnitHour),
              utc(2024, 3, 31, 11, 0, 0));
}

// A zone change of the process is picked up once the cache is reset.
TEST(DateHelper, ZoneChangeIsSeenAfterReset) {
    REQUIRE_ZONE("Asia/Tokyo");
    REQUIRE_ZONE("America/Sao_Paulo");
    const QDateTime expectedTokyo(QDate(2024, 6, 1), QTime(3, 0, 0), Qt::UTC);
    {
        ScopedTimeZone tz("Asia/Tokyo");
        EXPECT_EQ(DateHelper::fromLocalFields(2024, 6, 1, 12, 0, 0), expectedTokyo);
    }
    {
        ScopedTimeZone tz("America/Sao_Paulo");
        EXPECT_EQ(DateHelper::fromLocalFields(2024, 6, 1, 12, 0, 0),
                  QDateTime(QDate(2024, 6, 1), QTime(15, 0, 0), Qt::UTC));
    }
}

// The download decodes on a worker thread while the main thread converts dates of its own.
TEST(DateHelper, ThreadsConvertIndependently) {
    auto decodeDay = [](int day, std::vector<QDateTime>* out) {
        for (int minute = 0; minute < 24 * 60; ++minute) {
            out->push_back(*DateHelper::fromLocalFields(2024, 7, day, minute / 60, minute % 60, 0));
        }
    };
    std::vector<QDateTime> worker;
    std::vector<QDateTime> main;
    std::thread thread(decodeDay, 10, &worker);
    decodeDay(20, &main);
    thread.join();
    ASSERT_EQ(worker.size(), main.size());
    for (size_t i = 0; i < worker.size(); i += 97) {
        EXPECT_EQ(worker[i], localDateTime(2024, 7, 10, int(i / 60), int(i % 60), 0));
        EXPECT_EQ(main[i], localDateTime(2024, 7, 20, int(i / 60), int(i % 60), 0));
    }
}

}  // namespace

// A read that spans the clock changes: every reading's date text (reports, tables, chart labels)
// shows the wall clock QDateTime's local time shows, in every numeric pattern and in the ones
// with names, on both sides of each change and inside the repeated hour.
TEST(DateHelper, DateTextsOfAReadSpanningClockChanges) {
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const char* patterns[] = {"yyyy-MM-dd HH:mm:ss",  "MM/dd/yy H:m:s",  "d.M.yyyy",
                              "yyyy年MM月dd日 HH:mm", "EEE MMM d HH:mm", "hh:mm a"};
    for (const char* zone : {"Europe/Berlin", "Australia/Lord_Howe", "America/St_Johns"}) {
        if (!ScopedTimeZone::available(zone)) continue;
        ScopedTimeZone tz(zone);
        SCOPED_TRACE(zone);
        int mismatches = 0;
        // Readings every 7 min 13 s over the two days around each change of 2024.
        std::vector<QDateTime> instants;
        const QTimeZone z{QByteArray(zone)};
        for (const QTimeZone::OffsetData& change :
             z.transitions(QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC),
                           QDateTime(QDate(2024, 12, 31), QTime(0, 0), Qt::UTC))) {
            const QDateTime from = change.atUtc.addSecs(-86400 + 65);
            for (QDateTime t = from; t < change.atUtc.addSecs(86400); t = t.addSecs(7 * 60 + 13))
                instants.push_back(t);
        }
        EXPECT_GE(instants.size(), 2u * 390u);
        for (const QDateTime& t : instants) {
            if (mismatches >= 5) break;
            const QDateTime local = t.toLocalTime();
            const DateHelper::LocalFields f = DateHelper::localFields(t.toSecsSinceEpoch());
            const QDateTime fromFields(QDate(f.year, f.month, f.day),
                                       QTime(f.hour, f.minute, f.second), Qt::UTC);
            if (fromFields.date() != local.date() || fromFields.time() != local.time() ||
                f.dayOfWeek != local.date().dayOfWeek()) {
                ++mismatches;
                ADD_FAILURE() << t.toString(Qt::ISODate).toStdString() << " fields "
                              << fromFields.toString(Qt::ISODate).toStdString() << " local "
                              << local.toString(Qt::ISODate).toStdString();
            }
            for (const char* pattern : patterns) {
                const QString p = QString::fromUtf8(pattern);
                const QString expected = QLocale().toString(local, DateHelper::toQtFormat(p));
                if (DateHelper::formatDate(t, p) != expected) {
                    ++mismatches;
                    ADD_FAILURE() << t.toString(Qt::ISODate).toStdString() << " " << pattern << ": "
                                  << DateHelper::formatDate(t, p).toStdString() << " expected "
                                  << expected.toStdString();
                }
            }
        }
    }
    QLocale::setDefault(previous);
}

// Instants far from the usual: before 1970, and dates whose year prints with fewer digits.
TEST(DateHelper, LocalFieldsAwayFromTheEpoch) {
    REQUIRE_ZONE("America/New_York");
    ScopedTimeZone tz("America/New_York");
    for (const QDateTime& t : {QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59), Qt::UTC),
                               QDateTime(QDate(1901, 3, 1), QTime(12, 0, 0), Qt::UTC),
                               QDateTime(QDate(2255, 12, 31), QTime(23, 0, 0), Qt::UTC)}) {
        const QDateTime local = t.toLocalTime();
        EXPECT_EQ(DateHelper::formatDate(t, QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                  local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
            << t.toString(Qt::ISODate).toStdString();
    }
}
