/*
 * Checks the pure rules behind the history picker: which rows a period and the alarm-only flag
 * keep, how ticking builds an ordered selection, when opening a selection is refused, how each
 * table cell's text is derived from a stored read, and who may delete. Each test builds DeviceLog
 * rows in memory through the row helper, all timed against one fixed UTC instant, and compares the
 * rules' output with literal values, so no store or window is involved. The cell text tests pin
 * the local zone to UTC so that times format the same on any machine.
 */
#include "controller/common/history/DatabaseSelectorRules.h"

#include <gtest/gtest.h>

#include "base/KeyedArchiver.h"
#include "devices/DeviceConfig.h"
#include "support/ScopedLocalZone.h"

namespace {

// Fixed UTC instant that every row's logTime is measured from, so every range in these tests is a
// plain offset in seconds.
const QDateTime kBase(QDate(2024, 5, 1), QTime(12, 0, 0), Qt::UTC);

// Builds a minimal read whose rowId and logid both come from id, saved kBase plus the given
// seconds; alarm and unit default to 0, which the opening cases below treat as a non-alarm Celsius
// read.
DeviceLog row(qint64 id, qint64 secondsAfterBase, qint16 alarm = 0, qint16 unit = 0) {
    DeviceLog log;
    log.rowId = id;
    log.logid = QString::number(id);
    log.logTime = kBase.addSecs(secondsAfterBase);
    log.alarmState = alarm;
    log.tempUnit = unit;
    return log;
}

// Reduces rows to their rowIds in order, so one QList comparison checks both which rows were kept
// and their order.
QList<qint64> ids(const QList<DeviceLog>& rows) {
    QList<qint64> out;
    for (const DeviceLog& r : rows) out.append(r.rowId);
    return out;
}

}  // namespace

TEST(DatabaseSelectorRules, FilterKeepsBothEndsAndHonoursAlarmOnly) {
    // Rows at 100, 60, 0, -1 and 101 seconds against the range 0 to 100: the rows at 0 and 100 sit
    // exactly on the ends and stay, while -1 and 101 fall just outside.
    const QList<DeviceLog> rows{row(1, 100, 1), row(2, 60), row(3, 0, 1), row(4, -1), row(5, 101)};
    const QDateTime start = kBase, end = kBase.addSecs(100);
    // The kept rows come back in their input order 1, 2, 3, so filtering does not sort.
    EXPECT_EQ(ids(DatabaseSelectorRules::filtered(rows, false, start, end)),
              (QList<qint64>{1, 2, 3}));
    // Alarm-only also drops row 2, the only kept row whose alarm state is 0.
    EXPECT_EQ(ids(DatabaseSelectorRules::filtered(rows, true, start, end)), (QList<qint64>{1, 3}));
    // Milliseconds of the pickers do not push a row at an end out.
    EXPECT_EQ(
        ids(DatabaseSelectorRules::filtered(rows, false, start.addMSecs(400), end.addMSecs(400))),
        (QList<qint64>{1, 2, 3}));
}

TEST(DatabaseSelectorRules, TickingKeepsOrderAndUntickingRemoves) {
    QList<DeviceLog> selection;
    // The second tick on id 1 removes it, and the remaining ids keep the order they were first
    // ticked in, giving 3, 2, 4.
    for (qint64 id : {3, 1, 2, 1, 4}) DatabaseSelectorRules::toggle(selection, row(id, 0));
    EXPECT_EQ(ids(selection), (QList<qint64>{3, 2, 4}));
}

// Each case maps a selection to the refusal text, or to nullopt when opening is allowed; ten rows
// are accepted and an eleventh tips it into a refusal.
TEST(DatabaseSelectorRules, OpeningRefusals) {
    QList<DeviceLog> ten;
    for (int i = 0; i < 10; ++i) ten.append(row(i + 1, 0));
    QList<DeviceLog> eleven = ten;
    eleven.append(row(11, 0));
    struct Case {
        const char* name;
        QList<DeviceLog> selection;
        std::optional<QString> refusal;
    };
    const std::vector<Case> cases{
        {"nothing ticked", {}, QStringLiteral("请选择需要查看的数据")},
        {"ten", ten, std::nullopt},
        {"eleven", eleven, QStringLiteral("最多能查看10条历史记录")},
        {"Celsius and Fahrenheit",
         {row(1, 0, 0, 0), row(2, 0, 0, 1)},
         QStringLiteral("要查看的数据温度单位不一致")},
        // USB code 0 and serial code 0x31 are both Celsius.
        {"USB and serial Celsius", {row(1, 0, 0, 0), row(2, 0, 0, 0x31)}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Names the failing case in the output, since every case shares the one expectation below.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DatabaseSelectorRules::refusal(c.selection), c.refusal);
    }
}

TEST(DatabaseSelectorRules, ValueColumnLeavesEmptyAndOffValuesBlank) {
    // A stored 0.0 is treated as no value and a value above the off limit (888.8 against 400) is
    // blank; values within the limit, such as 350.0 under 400 and -20.4 under 300, show with one
    // decimal.
    EXPECT_EQ(DatabaseSelectorRules::valueText(0.0f, 300), QString());
    EXPECT_EQ(DatabaseSelectorRules::valueText(888.8f, 400), QString());
    EXPECT_EQ(DatabaseSelectorRules::valueText(350.0f, 400), QStringLiteral("350.0"));
    EXPECT_EQ(DatabaseSelectorRules::valueText(-20.4f, 300), QStringLiteral("-20.4"));
}

TEST(DatabaseSelectorRules, AlarmOffLimitComesFromTheArchivedConfiguration) {
    // Archives a config that differs only in protolVer, so each expectation below depends on that
    // one field.
    const auto archived = [](uint64_t protolVer) {
        DeviceConfig config;
        config.protolVer = protolVer;
        return KeyedArchiver::archivedDataWithRootObject(config);
    };
    // Empty or unreadable bytes fall back to 300, as do protolVer 0 and 4; of the values tried,
    // only 1 and 3 raise the limit to 400.
    EXPECT_EQ(DatabaseSelectorRules::alarmOffLimit({}), 300);
    EXPECT_EQ(DatabaseSelectorRules::alarmOffLimit(QByteArray("not an archive")), 300);
    EXPECT_EQ(DatabaseSelectorRules::alarmOffLimit(archived(0)), 300);
    EXPECT_EQ(DatabaseSelectorRules::alarmOffLimit(archived(1)), 400);
    EXPECT_EQ(DatabaseSelectorRules::alarmOffLimit(archived(3)), 400);
    EXPECT_EQ(DatabaseSelectorRules::alarmOffLimit(archived(4)), 300);
}

TEST(DatabaseSelectorRules, CellTexts) {
    // Pins the local zone to UTC so the start and save times below format exactly as their UTC
    // values.
    const ScopedLocalZone zone("UTC");
    DeviceLog log = row(1, 0);
    log.logName = QStringLiteral("A123_T7");
    log.startTime = QDateTime(QDate(2024, 4, 30), QTime(8, 5, 9), Qt::UTC);
    log.recordCount = 100000;  // beyond 16 bits: shown whole
    log.tempUnit = 1;
    log.maxTemp = 0.0f;
    log.minTemp = -20.44f;
    log.maxHumi = 350.0f;
    log.minHumi = 888.8f;
    const QString pattern = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    // Each column identifier maps to one text for the same read; the check column and an unknown
    // identifier both give empty text.
    const std::vector<std::pair<QString, QString>> cases{
        {"name", "A123_T7"},
        {"count", "100000"},
        {"unit", DatabaseSelectorRules::unitText(1)},
        {"tmax", ""},  // a stored 0.0 is no value
        {"tmin", "-20.4"},
        {"hmax", ""},  // above the limit of 300
        {"hmin", ""},
        {"starttime", "2024-04-30 08:05:09"},
        {"savetime", "2024-05-01 12:00:00"},
        {"check", ""},
        {"unknown", ""},
    };
    for (const auto& [identifier, text] : cases) {
        SCOPED_TRACE(identifier.toStdString());
        EXPECT_EQ(DatabaseSelectorRules::cellText(log, identifier, 300, pattern), text);
    }
    // Only checks that the unit code has some text, without fixing its wording.
    EXPECT_FALSE(DatabaseSelectorRules::unitText(1).isEmpty());
    // The same 350.0 that is blank under a limit of 300 shows once the limit is 400.
    EXPECT_EQ(DatabaseSelectorRules::cellText(log, "hmax", 400, pattern), QStringLiteral("350.0"));
    // With name and start time unset, their cells become empty strings rather than any
    // placeholder.
    log.logName.reset();
    log.startTime.reset();
    EXPECT_EQ(DatabaseSelectorRules::cellText(log, "name", 300, pattern), QString());
    EXPECT_EQ(DatabaseSelectorRules::cellText(log, "starttime", 300, pattern), QString());
}

TEST(DatabaseSelectorRules, DeleteRight) {
    // Builds the signed-in user from its type and authority bits only, the two fields mayDelete is
    // checked against.
    const auto user = [](qint16 type, qint16 authority) {
        SystemUser account;
        account.type = type;
        account.authority = authority;
        return std::optional<SystemUser>(account);
    };
    // Passing nullopt, for nobody signed in, is allowed even in compliance mode.
    EXPECT_TRUE(DatabaseSelectorRules::mayDelete(std::nullopt, true));
    EXPECT_TRUE(DatabaseSelectorRules::mayDelete(user(0, 0), true));  // administrator
    EXPECT_TRUE(DatabaseSelectorRules::mayDelete(user(1, 8), true));
    EXPECT_TRUE(DatabaseSelectorRules::mayDelete(user(1, 31), true));
    // Every bit of 31 except 8 is still refused, so in these cases the 8 bit alone decides for a
    // type 1 user.
    EXPECT_FALSE(DatabaseSelectorRules::mayDelete(user(1, 31 & ~8), true));
    EXPECT_TRUE(DatabaseSelectorRules::mayDelete(user(1, 0), false));  // outside compliance mode
}

TEST(DatabaseSelectorRules, HighlightedRowCountsAsTickedOnlyWhenNothingIsTicked) {
    DeviceLog a, b;
    a.logid = QStringLiteral("a");
    b.logid = QStringLiteral("b");
    // Shadows the file's ids helper because these rows are told apart by logid rather than rowId.
    const auto ids = [](const QList<DeviceLog>& rows) {
        QStringList out;
        for (const DeviceLog& row : rows) out << row.logid.value_or(QString());
        return out;
    };
    // Ticked rows win when any exist, otherwise the highlighted row is used, otherwise nothing.
    EXPECT_EQ(ids(DatabaseSelectorRules::effectiveSelection({}, std::nullopt)), QStringList());
    EXPECT_EQ(ids(DatabaseSelectorRules::effectiveSelection({}, b)), QStringList{"b"});
    EXPECT_EQ(ids(DatabaseSelectorRules::effectiveSelection({a}, b)), QStringList{"a"});
}

// A serial logger set to Fahrenheit may have stored its own extremes (and a second probe's) in
// Celsius: the columns show them in °F; empty and off values stay empty; other reads are shown
// as stored.
TEST(DatabaseSelectorRules, StoredCelsiusValuesAreShownInTheReadsUnit) {
    DeviceLog row;
    // The unit code of the serial Fahrenheit logger described above; mayHoldCelsius is true for it
    // and false for the USB code 1 further down.
    row.tempUnit = 0x13;
    row.maxTemp = 32.0f;
    row.minTemp = 0.0f;  // never known
    row.maxHumi = 24.0f;
    row.minHumi = 350.0f;  // beyond the off limit
    EXPECT_TRUE(DatabaseSelectorRules::mayHoldCelsius(row));
    const QString pattern = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    // Both pairs flagged as stored in Celsius: 32.0 shows as 89.6 and 24.0 as 75.2 (times 9/5 plus
    // 32), while the 0.0 and the off value 350.0 stay blank instead of being converted.
    const DatabaseSelectorRules::StoredUnits both{true, true};
    EXPECT_EQ(DatabaseSelectorRules::cellText(row, "tmax", 300, pattern, both), "89.6");
    EXPECT_EQ(DatabaseSelectorRules::cellText(row, "tmin", 300, pattern, both), "");
    EXPECT_EQ(DatabaseSelectorRules::cellText(row, "hmax", 300, pattern, both), "75.2");
    EXPECT_EQ(DatabaseSelectorRules::cellText(row, "hmin", 300, pattern, both), "");
    const DatabaseSelectorRules::StoredUnits secondOnly{false, true};
    // With only the second pair flagged, tmax shows as stored, 32.0, which is also what the call
    // without flags gives.
    EXPECT_EQ(DatabaseSelectorRules::cellText(row, "tmax", 300, pattern, secondOnly), "32.0");
    EXPECT_EQ(DatabaseSelectorRules::cellText(row, "tmax", 300, pattern), "32.0");

    row.tempUnit = 1;  // a USB logger in °F: everything is stored in its unit
    EXPECT_FALSE(DatabaseSelectorRules::mayHoldCelsius(row));
}
