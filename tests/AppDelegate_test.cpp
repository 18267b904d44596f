/*
 * Checks two login-time decisions of AppDelegate: whether a user must change the password, and
 * whether the first compliance settings open for that user.
 */
#include "AppDelegate.h"

#include <gtest/gtest.h>

#include "model/SystemUser.h"

TEST(AppDelegate, PasswordMustBeChangedWhenResetOrExpired) {
    // A fixed UTC instant makes the whole-day counts independent of the real clock and time zone.
    const QDateTime now(QDate(2026, 12, 14), QTime(12, 0), Qt::UTC);
    struct Case {
        const char* name;
        qint16 initFlag;
        std::optional<QDateTime> changed;
        int expireDays;
        bool expected;
    };
    // An initFlag of 0 forces a change whatever the age; otherwise age is counted in whole days,
    // so 30 days and 23 hours stay within a 30-day limit, and expireDays 0 turns expiry off.
    const Case cases[] = {
        {"set by an administrator", 0, now, 30, true},
        {"changed today", 1, now, 30, false},
        {"exactly 30 whole days", 1, now.addDays(-30), 30, false},
        {"31 whole days", 1, now.addDays(-31), 30, true},
        {"30 days and 23 hours are 30 whole days", 1, now.addDays(-30).addSecs(-23 * 3600), 30,
         false},
        {"expiry switched off", 1, now.addDays(-400), 0, false},
        {"never changed", 1, std::nullopt, 30, false},
        {"reset and expired: asked once", 0, now.addDays(-400), 30, true},
    };
    for (const Case& c : cases) {
        // A fresh user per case; the case name labels any failure.
        SystemUser user;
        user.initFlag = c.initFlag;
        user.updatePassTime = c.changed;
        EXPECT_EQ(AppDelegate::mustChangePassword(user, c.expireDays, now), c.expected) << c.name;
    }
}

TEST(AppDelegate, FirstComplianceSettingsOpenOnceForAnAdministrator) {
    SystemUser admin;
    admin.type = 0;
    SystemUser ordinary;
    ordinary.type = 1;
    // True only when the first argument is false and the user has type 0; with no user it is
    // false.
    EXPECT_TRUE(AppDelegate::opensFirstComplianceSettings(false, admin));
    EXPECT_FALSE(AppDelegate::opensFirstComplianceSettings(true, admin));
    EXPECT_FALSE(AppDelegate::opensFirstComplianceSettings(false, ordinary));
    EXPECT_FALSE(AppDelegate::opensFirstComplianceSettings(false, std::nullopt));
}
