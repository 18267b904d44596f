#include "until/audit/PasswordHasher.h"

#include <gtest/gtest.h>

#include "base/StringHelper.h"

TEST(PasswordHasher, NewHashIsSaltedArgon2idAndVerifies) {
    const QString first = PasswordHasher::hash(QStringLiteral("480913"));
    const QString second = PasswordHasher::hash(QStringLiteral("480913"));
    ASSERT_TRUE(first.startsWith(QStringLiteral("$argon2id$"))) << first.toStdString();
    EXPECT_NE(first, second);  // salted: equal passwords do not give equal stored forms
    EXPECT_TRUE(PasswordHasher::verify(first, QStringLiteral("480913")));
    EXPECT_TRUE(PasswordHasher::verify(second, QStringLiteral("480913")));
    EXPECT_FALSE(PasswordHasher::verify(first, QStringLiteral("480914")));
    EXPECT_FALSE(PasswordHasher::verify(first, QStringLiteral("480913 ")));
    EXPECT_FALSE(PasswordHasher::needsUpgrade(first));
    EXPECT_FALSE(PasswordHasher::isLegacyDigest(first));
}

TEST(PasswordHasher, NonAsciiPasswordsRoundTrip) {
    const QString password = QString::fromUtf8("密码Ünï😀");
    const QString stored = PasswordHasher::hash(password);
    EXPECT_TRUE(PasswordHasher::verify(stored, password));
    EXPECT_FALSE(PasswordHasher::verify(stored, QString::fromUtf8("密码Ünï")));
}

TEST(PasswordHasher, LegacyDigestStillVerifiesAndAsksForUpgrade) {
    // Stores of earlier versions: unsalted MD5, lower case; a digest in upper case is the same.
    const QString legacy = StringHelper::MD5(QStringLiteral("secret1"));
    ASSERT_EQ(legacy.size(), 32);
    EXPECT_TRUE(PasswordHasher::isLegacyDigest(legacy));
    EXPECT_TRUE(PasswordHasher::verify(legacy, QStringLiteral("secret1")));
    EXPECT_TRUE(PasswordHasher::verify(legacy.toUpper(), QStringLiteral("secret1")));
    EXPECT_FALSE(PasswordHasher::verify(legacy, QStringLiteral("Secret1")));
    EXPECT_TRUE(PasswordHasher::needsUpgrade(legacy));
}

TEST(PasswordHasher, UnusableStoredFormsNeverMatch) {
    struct Case {
        const char* stored;
        const char* password;
    };
    const Case cases[] = {
        {"", ""},
        {"", "anything"},
        {"480913", "480913"},  // a password stored in the clear is not accepted as such
        {"0123456789abcdef0123456789abcdeg", "x"},  // 32 characters, one not hex
        {"$argon2id$v=19$m=65536,t=2,p=1$broken", "480913"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_FALSE(
            PasswordHasher::verify(QString::fromUtf8(c.stored), QString::fromUtf8(c.password)));
    }
    EXPECT_FALSE(PasswordHasher::needsUpgrade(QString()));
}

// The program hashes at libsodium's interactive limits; the cheap cost the test programs use
// gives a hash the program would replace at the next login.
TEST(PasswordHasher, ProgramCostIsInteractiveAndTestCostIsUpgraded) {
    PasswordHasher::setCostForTests(PasswordHasher::Cost::Minimum);
    const QString cheap = PasswordHasher::hash(QStringLiteral("480913"));
    PasswordHasher::setCostForTests(PasswordHasher::Cost::Interactive);
    const QString program = PasswordHasher::hash(QStringLiteral("480913"));
    EXPECT_TRUE(program.startsWith(QStringLiteral("$argon2id$v=19$m=65536,t=2,")))
        << program.toStdString();
    EXPECT_TRUE(PasswordHasher::verify(program, QStringLiteral("480913")));
    EXPECT_TRUE(PasswordHasher::verify(cheap, QStringLiteral("480913")));
    EXPECT_FALSE(PasswordHasher::needsUpgrade(program));
    EXPECT_TRUE(PasswordHasher::needsUpgrade(cheap));
    PasswordHasher::setCostForTests(PasswordHasher::Cost::Minimum);
}
