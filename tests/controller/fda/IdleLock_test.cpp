#include "controller/fda/IdleLock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QResizeEvent>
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

// The policy's default idle time (5 minutes) holds: nothing stored.
TEST(IdleLock, ActivityRestartsTheClockAndTheLockOpensOnce) {
    QWidget window;
    window.resize(640, 480);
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
    // Nothing of the session shows behind the login window: a cover lies over all of it.
    ASSERT_TRUE(lock.cover());
    EXPECT_FALSE(lock.cover()->isHidden());
    EXPECT_TRUE(lock.cover()->autoFillBackground());
    EXPECT_EQ(lock.cover()->geometry(), window.rect());
    EXPECT_EQ(window.children().last(), lock.cover());  // on top of every other child
    window.resize(800, 600);
    QResizeEvent resized(QSize(800, 600), QSize(640, 480));
    QCoreApplication::sendEvent(&window, &resized);
    EXPECT_EQ(lock.cover()->geometry(), window.rect());
    lock.activity(start.addSecs(2000));  // while the login window shows
    EXPECT_EQ(opened, 1);
    lock.unlocked();
    EXPECT_FALSE(lock.isLockShowing());
    EXPECT_EQ(lock.cover(), nullptr);
}
