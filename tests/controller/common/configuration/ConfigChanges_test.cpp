#include "controller/common/configuration/ConfigChanges.h"

#include <gtest/gtest.h>

#include "devices/DeviceConfig.h"

// The audit detail of a configuration write: only changed fields, values readable, the logger
// password never in the clear, the clock left out.
TEST(ConfigChanges, NamesChangedFieldsOnlyAndHidesThePassword) {
    DeviceConfig before;
    before.Interval = 60;
    before.TempAlarmHigh1 = 8.0f;
    before.TravelDesc = QStringLiteral("old trip");
    before.Password = QStringLiteral("123456");
    before.StartTime = QDateTime(QDate(2024, 5, 2), QTime(8, 0));
    before.deviceTime = QDateTime(QDate(2024, 5, 2), QTime(7, 0));
    before.StartMode = 1;

    DeviceConfig after = before;
    EXPECT_TRUE(ConfigChanges::describe(before, after).isEmpty());

    after.Interval = 300;
    after.TempAlarmHigh1 = 10.5f;
    after.TravelDesc = QStringLiteral("new trip");
    after.Password = QStringLiteral("654321");
    after.StartTime.reset();
    after.deviceTime = before.deviceTime->addSecs(3600);  // every write sets the clock
    after.TempAlarmLow1 = -2.5f;                          // absent before
    EXPECT_EQ(
        ConfigChanges::describe(before, after),
        (QStringList{QStringLiteral("Interval 60→300"), QStringLiteral("TempAlarmHigh1 8→10.5"),
                     QStringLiteral("TempAlarmLow1 -→-2.5"),
                     QStringLiteral("TravelDesc \"old trip\"→\"new trip\""),
                     QStringLiteral("StartTime 2024-05-02T08:00:00→-"),
                     QStringLiteral("Password ***→***")}));
}
