/*
 * Tests the rights check and the rules behind the user list. UserRights::allows refuses only an
 * ordinary account (type 1) whose authority lacks some bit of the mask; no current user, an
 * administrator or any other type is allowed. held and lacking split the five right bits 0 to 4 of
 * an authority value into bit indexes in ascending order. UserListRules decides which buttons the
 * selected account enables and what text each list cell shows.
 */
#include "controller/fda/UserRights.h"

#include <gtest/gtest.h>

#include "base/StringHelper.h"
#include "controller/fda/UserListRules.h"

namespace {
// status defaults to 0, normal; 1 marks the account as locked.
SystemUser account(qint16 type, qint16 authority, qint16 status = 0) {
    SystemUser user;
    user.username = QStringLiteral("someone");
    user.type = type;
    user.authority = authority;
    user.status = status;
    return user;
}
}  // namespace

TEST(UserRights, OnlyAnOrdinaryAccountLackingTheBitIsRefused) {
    const struct {
        const char* what;
        std::optional<SystemUser> user;
        int mask;
        bool allowed;
    } cases[] = {
        {"no current user (compliance off)", std::nullopt, UserRights::AuthViewAudit, true},
        {"administrator without bits", account(0, 0), UserRights::AuthSystemSetting, true},
        {"administrator, every right", account(0, 0), UserRights::kAllRights, true},
        {"ordinary, holds the bit", account(1, 4), UserRights::AuthSystemSetting, true},
        {"ordinary, lacks the bit", account(1, 4 | 16 | 1), UserRights::AuthDeleteData, false},
        {"ordinary, no rights", account(1, 0), UserRights::AuthConfigLogger, false},
        {"ordinary, all rights", account(1, 31), UserRights::AuthSignData, true},
        // A combined mask needs every bit of it, not just one.
        {"ordinary, half of a combined mask", account(1, 1), 1 | 2, false},
        // Any type other than 1 is not an ordinary account.
        {"unknown type", account(2, 0), UserRights::AuthViewAudit, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // With a combined mask, every bit is needed: authority 1 against mask 1|2 = 3 lacks the
        // value-2 bit and is refused.
        EXPECT_EQ(UserRights::allows(c.user, c.mask), c.allowed);
    }
}

TEST(UserRights, HeldAndLackingRightsAreSplitInBitOrder) {
    // 5 is binary 101, so bits 0 and 2 are held and, of the five rights, bits 1, 3 and 4 are
    // lacking.
    EXPECT_EQ(UserRights::held(5), (QList<int>{0, 2}));
    EXPECT_EQ(UserRights::lacking(5), (QList<int>{1, 3, 4}));
    EXPECT_EQ(UserRights::held(0), QList<int>{});
    EXPECT_EQ(UserRights::lacking(31), QList<int>{});
    // Bits above the five rights are not rights and never listed.
    EXPECT_EQ(UserRights::held(32 | 16), QList<int>{4});
    // rightName takes a bit index; 5 is past the last right and gives empty text.
    EXPECT_EQ(UserRights::rightName(1), QString::fromUtf8("签名数据"));
    EXPECT_TRUE(UserRights::rightName(5).isEmpty());
}

TEST(UserListRules, ButtonsFollowTheSelectedAccount) {
    using B = UserListRules::Buttons;
    // In the first two flags an ordinary account enables only lock when normal and only unlock
    // when locked, and an administrator gets neither whatever its status; the last two are on
    // whenever an account is selected.
    const struct {
        const char* what;
        std::optional<SystemUser> selected;
        B expected;
    } cases[] = {
        {"nothing selected", std::nullopt, B{false, false, false, false}},
        {"administrator", account(0, 31), B{false, false, true, true}},
        {"locked administrator", account(0, 31, 1), B{false, false, true, true}},
        {"normal ordinary account", account(1, 0), B{true, false, true, true}},
        {"locked ordinary account", account(1, 0, 1), B{false, true, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(UserListRules::buttons(c.selected), c.expected);
    }
}

TEST(UserListRules, CellsShowTypeAndStatusAsTexts) {
    SystemUser user = account(1, 0, 1);
    user.name = QString::fromUtf8("李四");
    // Type and status are shown as localized texts, not numbers: type 1 and status 1 give the
    // ordinary-user and locked texts, and type 0 and status 0 give the administrator and normal
    // texts.
    EXPECT_EQ(UserListRules::cellText("username", user), QString("someone"));
    EXPECT_EQ(UserListRules::cellText("name", user), QString::fromUtf8("李四"));
    EXPECT_EQ(UserListRules::cellText("position", user), QString());
    EXPECT_EQ(UserListRules::cellText("type", user), localizedString("普通用户"));
    EXPECT_EQ(UserListRules::cellText("status", user), localizedString("锁定"));
    EXPECT_EQ(UserListRules::cellText("type", account(0, 0)), localizedString("管理员"));
    EXPECT_EQ(UserListRules::cellText("status", account(0, 0)), localizedString("正常"));
    EXPECT_EQ(UserListRules::cellText("password", user), QString());
}
