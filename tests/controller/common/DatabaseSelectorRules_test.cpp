/*
 * Tests the rules of the database record picker: keeping log rows by time range and alarm flag,
 * ticking and unticking rows in a selection, refusing to open a selection, and the text of the
 * value column. Every row is placed by a whole-second offset from one fixed UTC instant, so the
 * range checks reduce to plain offset arithmetic.
 */
#include "controller/common/DatabaseSelectorRules.h"

#include <gtest/gtest.h>

namespace {

// A fixed UTC instant, so offsets stay exact whatever the local zone of the machine.
const QDateTime kBase(QDate(2024, 5, 1), QTime(12, 0, 0), Qt::UTC);

// The id is used both as the row id and, as text, as the log id; alarm and unit default to 0.
DeviceLog row(qint64 id, qint64 secondsAfterBase, qint16 alarm = 0, qint16 unit = 0) {
    DeviceLog log;
    log.rowId = id;
    log.logid = QString::number(id);
    log.logTime = kBase.addSecs(secondsAfterBase);
    log.alarmState = alarm;
    log.tempUnit = unit;
    return log;
}

QList<qint64> ids(const QList<DeviceLog>& rows) {
    QList<qint64> out;
    for (const DeviceLog& r : rows) out.append(r.rowId);
    return out;
}

}  // namespace

TEST(DatabaseSelectorRules, FilterKeepsBothEndsAndHonoursAlarmOnly) {
    // With the range set to offsets 0..100, both ends are kept (rows 3 and 1) while -1 and 101
    // fall out; the alarm-only filter then keeps just rows 1 and 3, in input order.
    const QList<DeviceLog> rows{row(1, 100, 1), row(2, 60), row(3, 0, 1), row(4, -1), row(5, 101)};
    const QDateTime start = kBase, end = kBase.addSecs(100);
    EXPECT_EQ(ids(DatabaseSelectorRules::filtered(rows, false, start, end)),
              (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(ids(DatabaseSelectorRules::filtered(rows, true, start, end)), (QList<qint64>{1, 3}));
    // Milliseconds of the pickers do not push a row at an end out.
    EXPECT_EQ(
        ids(DatabaseSelectorRules::filtered(rows, false, start.addMSecs(400), end.addMSecs(400))),
        (QList<qint64>{1, 2, 3}));
}

TEST(DatabaseSelectorRules, TickingKeepsOrderAndUntickingRemoves) {
    QList<DeviceLog> selection;
    // Ticking 3, 1 and 2 and then 1 again removes 1, giving 3, 2; ticking 4 appends it, so the
    // first-tick order survives.
    for (qint64 id : {3, 1, 2, 1, 4}) DatabaseSelectorRules::toggle(selection, row(id, 0));
    EXPECT_EQ(ids(selection), (QList<qint64>{3, 2, 4}));
}

TEST(DatabaseSelectorRules, OpeningRefusals) {
    QList<DeviceLog> ten;
    // Ten rows is the most that opens; the eleventh row is what turns the result into a refusal.
    for (int i = 0; i < 10; ++i) ten.append(row(i + 1, 0));
    QList<DeviceLog> eleven = ten;
    eleven.append(row(11, 0));
    struct Case {
        const char* name;
        QList<DeviceLog> selection;
        std::optional<QString> refusal;
    };
    // A nullopt refusal means the selection may be opened.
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
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DatabaseSelectorRules::refusal(c.selection), c.refusal);
    }
}

TEST(DatabaseSelectorRules, ValueColumnLeavesEmptyAndOffValuesBlank) {
    // Zero, and 888.8 with 400, give an empty cell. Other values print with one decimal and keep
    // their sign, as -20.4 shows.
    EXPECT_EQ(DatabaseSelectorRules::valueText(0.0f, 300), QString());
    EXPECT_EQ(DatabaseSelectorRules::valueText(888.8f, 400), QString());
    EXPECT_EQ(DatabaseSelectorRules::valueText(350.0f, 400), QStringLiteral("350.0"));
    EXPECT_EQ(DatabaseSelectorRules::valueText(-20.4f, 300), QStringLiteral("-20.4"));
}
