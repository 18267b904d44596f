// A USB logger's start as one setting: the zone codes, the scheduled moment its stored wall clock
// stands for on computers in any zone, and the save's rule over a logger changed meanwhile.
#include "controller/common/configuration/StartSchedule.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>
#include <array>
#include <cstdint>

#include "base/DateHelper.h"
#include "devices/DeviceConfig.h"
#include "support/ScopedLocalZone.h"

namespace {

QDateTime utcAt(int y, int mo, int d, int h, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

// The seven date bytes the codec writes for a stored date, weekday left out.
std::array<int, 6> writtenFields(const QDateTime& stored) {
    uint8_t b[7] = {};
    DateHelper::toBytes(stored, b);
    return {b[0] + 2000, b[1], b[3], b[4], b[5], b[6]};
}

std::array<int, 6> fieldsOf(const QDateTime& utcWall) {
    const QDate d = utcWall.date();
    const QTime t = utcWall.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
}

struct LoggerZone {
    int code, minutes, offset;
};
// Both sides of UTC, with the half and three-quarter hours.
constexpr LoggerZone kLoggerZones[] = {
    {0, 0, 0},       {8, 30, 30600},   {5, 45, 20700},  {12, 45, 45900},
    {13, 0, -39600}, {21, 30, -12600}, {23, 45, -6300},
};
constexpr const char* kComputerZones[] = {
    "UTC",          "Asia/Kolkata", "Asia/Kathmandu", "America/St_Johns", "Pacific/Chatham",
    "Europe/Berlin"};

DeviceConfig startAt(int mode, const LoggerZone& zone, const QDateTime& at, int delay = 0) {
    DeviceConfig c;
    c.StartMode = mode;
    c.StartDelay = delay;
    c.TimeZone = zone.code;
    c.TimeZoneMin = zone.minutes;
    StartSchedule::setInstant(c, at);
    return c;
}

}  // namespace

TEST(StartSchedule, ZoneCodesGiveTheirOffsetAndOthersNone) {
    for (const LoggerZone& z : kLoggerZones)
        EXPECT_EQ(StartSchedule::zoneOffset(z.code, z.minutes), z.offset) << z.code;
    for (const auto& [code, minutes] : {std::pair{24, 0}, {-1, 0}, {31, 0}, {8, 60}, {8, -15}})
        EXPECT_EQ(StartSchedule::zoneOffset(code, minutes), std::nullopt) << code << " " << minutes;
    DeviceConfig c;
    EXPECT_EQ(StartSchedule::zoneOffset(c), std::nullopt);  // no zone at all
    EXPECT_EQ(StartSchedule::instant(c), std::nullopt);
    c.TimeZone = 21;  // no minute code: whole hours
    EXPECT_EQ(StartSchedule::zoneOffset(c), -3 * 3600);
}

// The wall clock the codec writes is the moment's in the logger's zone, and a stored date read
// back gives the moment again: on a computer in any zone, at any season of its own.
TEST(StartSchedule, AMomentIsWrittenAsTheLoggersWallClockWhateverTheComputersZone) {
    const QDateTime moments[] = {
        utcAt(2027, 1, 15, 3, 4, 5),    // winter in the north
        utcAt(2027, 7, 1, 22, 59, 59),  // summer in the north, winter in the south
        utcAt(2026, 10, 24, 18, 0),  // 02:30 in UTC+08:30, a wall clock Berlin has twice that night
        utcAt(2027, 12, 31, 23, 30),  // the new year in zones east of UTC
    };
    for (const char* computer : kComputerZones) {
        ScopedLocalZone local(computer);
        for (const LoggerZone& z : kLoggerZones) {
            for (const QDateTime& at : moments) {
                const DeviceConfig c = startAt(2, z, at);
                ASSERT_TRUE(c.StartTime) << computer;
                EXPECT_EQ(writtenFields(*c.StartTime), fieldsOf(at.addSecs(z.offset)))
                    << computer << ", zone " << z.code << ", "
                    << at.toString(Qt::ISODate).toStdString();
                EXPECT_EQ(StartSchedule::instant(c), at) << computer << ", zone " << z.code << ", "
                                                         << at.toString(Qt::ISODate).toStdString();
                // The codec's own reading of those bytes stands for the same moment.
                uint8_t b[7] = {};
                DateHelper::toBytes(*c.StartTime, b);
                DeviceConfig decoded = c;
                decoded.StartTime = DateHelper::initWithBytes(b);
                EXPECT_EQ(StartSchedule::instant(decoded), at) << computer << ", zone " << z.code;
            }
        }
    }
}

namespace {

// What the save writes for one case: the logger as it is now, the screen as loaded and as the
// user left it.
struct MergeCase {
    const char* what;
    DeviceConfig target, shown, edited;
    int mode, delay, zoneCode;
    std::optional<QDateTime> at;  // the scheduled moment written; none when the mode has none
};

}  // namespace

TEST(StartSchedule, TheSaveTakesTheWholeStartAndTheZoneEachFromWhoChangedIt) {
    ScopedLocalZone local("Asia/Kathmandu");
    const LoggerZone east{8, 30, 30600}, west{21, 30, -12600}, other{5, 45, 20700};
    const QDateTime loaded = utcAt(2027, 2, 1, 9);  // the picker at the load: not scheduled
    const QDateTime logger = utcAt(2027, 6, 30, 23, 15);
    const QDateTime user = utcAt(2027, 4, 2, 6, 45);

    std::vector<MergeCase> cases;
    {
        const DeviceConfig d = startAt(1, east, loaded, 600);
        cases.push_back({"nothing changed", d, d, d, 1, 600, east.code, std::nullopt});
    }
    {
        const DeviceConfig shown = startAt(2, east, logger);
        DeviceConfig edited = startAt(2, west, logger);
        cases.push_back({"a scheduled start's zone changed alone: the same moment", shown, shown,
                         edited, 2, 0, west.code, logger});
    }
    {
        const DeviceConfig shown = startAt(1, east, loaded, 600);
        cases.push_back({"a delayed start's zone changed alone", shown, shown,
                         startAt(1, west, loaded, 600), 1, 600, west.code, std::nullopt});
    }
    {
        // Another tool scheduled the logger's start after the screen read it; the user changed
        // the zone only.
        const DeviceConfig shown = startAt(1, east, loaded, 600);
        const DeviceConfig target = startAt(2, other, logger);
        cases.push_back({"scheduled meanwhile, zone edited", target, shown,
                         startAt(1, west, loaded, 600), 2, 0, west.code, logger});
        cases.push_back({"scheduled meanwhile, nothing edited", target, shown, shown, 2, 0,
                         other.code, logger});
        cases.push_back({"scheduled meanwhile, delay edited: the user's start", target, shown,
                         startAt(1, east, loaded, 1200), 1, 1200, other.code, std::nullopt});
    }
    {
        // The user scheduled a start; another tool changed the logger's zone meanwhile.
        const DeviceConfig shown = startAt(0, east, loaded);
        const DeviceConfig target = startAt(0, other, loaded);
        cases.push_back({"user scheduled, zone changed meanwhile", target, shown,
                         startAt(2, east, user), 2, 0, other.code, user});
        cases.push_back({"user scheduled and changed the zone", target, shown,
                         startAt(2, west, user), 2, 0, west.code, user});
    }
    {
        const DeviceConfig shown = startAt(2, east, logger);
        cases.push_back({"a scheduled start made a delayed one", shown, shown,
                         startAt(1, east, logger, 600), 1, 600, east.code, std::nullopt});
        cases.push_back({"user moved the scheduled start", shown, shown, startAt(2, east, user), 2,
                         0, east.code, user});
    }

    for (MergeCase& k : cases) {
        DeviceConfig out = k.target;
        StartSchedule::keepUnedited(out, k.edited, k.shown);
        EXPECT_EQ(out.StartMode, k.mode) << k.what;
        EXPECT_EQ(out.StartDelay, k.delay) << k.what;
        EXPECT_EQ(out.TimeZone, k.zoneCode) << k.what;
        if (k.at) {
            EXPECT_EQ(StartSchedule::instant(out), k.at) << k.what;
        } else {
            // A start time no mode uses stays the logger's: none of these moved the picker.
            EXPECT_EQ(out.StartTime, k.target.StartTime) << k.what;
        }
    }
}
