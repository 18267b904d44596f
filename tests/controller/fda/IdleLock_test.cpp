#include "controller/fda/IdleLock.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QWidget>

TEST(IdleLock, LocksOnlyAfterTheIdleTimeAndNeverTwice) {
    const QDateTime last(QDate(2026, 12, 14), QTime(12, 0), Qt::UTC);
    struct Case {
        const char* name;
        qint64 idleSeconds;
        int minutes;
        bool showing;
        bool expected;
    };
    const Case cases[] = {
        {"exactly the idle time", 300, 5, false, false},
        {"one second more", 301, 5, false, true},
        {"switched off", 100000, 0, false, false},
        {"already showing", 100000, 5, true, false},
        {"longer setting", 3000, 100, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IdleLock::shouldLock(last, last.addSecs(c.idleSeconds), c.minutes, c.showing),
                  c.expected)
            << c.name;
    }
}

TEST(IdleLock, ActivityRestartsTheClockAndTheLockOpensOnce) {
    QSettings().setValue("protecttime", 5);
    QWidget window;
    IdleLock lock(&window);
    int opened = 0;
    lock.setLockOpener([&opened](IdleLock&, QWidget*) { ++opened; });
    const QDateTime start = QDateTime::currentDateTimeUtc();
    lock.activity(start.addSecs(200));
    lock.activity(start.addSecs(400));  // 200 s after the last activity: no lock
    EXPECT_EQ(opened, 0);
    lock.activity(start.addSecs(800));
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(lock.isLockShowing());
    lock.activity(start.addSecs(2000));  // while the login window shows
    EXPECT_EQ(opened, 1);
    lock.unlocked();
    EXPECT_FALSE(lock.isLockShowing());
    QSettings().remove("protecttime");
}
