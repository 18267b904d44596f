/*
 * Table tests for SecurityPolicyRules. checkPolicy validates the typed attempt count, protection
 * time and password expiry. intValue reads the integer that typed text starts with. checkMail
 * validates the mailbox form in a fixed order. Both checkers return C strings or nothing, so
 * messages are compared with EXPECT_STREQ or copied into std::string.
 */
#include "controller/fda/SecurityPolicyRules.h"

#include <gtest/gtest.h>

namespace {

// Each field is the raw text typed into the policy form.
struct PolicyCase {
    const char* tries;
    const char* protect;
    const char* expire;
    const char* error;  // nullptr: accepted
};

// Accepted ranges are 3–10 tries, 0–100 protection and 30–100 expiry. Tries are range-checked
// through intValue first, so "5.5" (5) and " 4" (4) pass the range and fail only as non-integers.
// For protection, a negative start such as " -5x" gets the 0-100 message, while empty or above 100
// gets the other one. For expiry, anything not plain digits in range, "30 " included, gets its
// single message.
TEST(SecurityPolicyRules, PolicyRangesAndMessages) {
    const char* below3 = "登录尝试次数不能小于3次";
    const char* above10 = "登录尝试次数不能大于10次";
    const char* integer = "登录尝试次数只能输入整数";
    const char* protect = "登录保护时间请输入小于100的整数";
    const char* protectBoth = "登录保护时间请输入0-100的整数";
    const char* expire = "密码过期时间请输入30-100的整数";
    const PolicyCase cases[] = {
        {"3", "5", "30", nullptr},
        {"10", "100", "100", nullptr},
        {"3", "0", "30", nullptr},
        {"2", "5", "30", below3},
        {"11", "5", "30", above10},
        {"5.5", "5", "30", integer},
        // The range is read before the digits: letters read as 0, "12x" as 12.
        {"abc", "5", "30", below3},
        {"12x", "5", "30", above10},
        {" 4", "5", "30", integer},
        {"3", "101", "30", protect},
        {"3", "", "30", protect},
        {"3", "-1", "30", protectBoth},
        {"3", " -5x", "30", protectBoth},
        {"3", "5", "29", expire},
        {"3", "5", "101", expire},
        {"3", "5", "", expire},
        {"3", "5", "30 ", expire},
        {"99999999999", "5", "30", above10},
    };
    for (const PolicyCase& c : cases) {
        const auto error = SecurityPolicyRules::checkPolicy(
            QString::fromUtf8(c.tries), QString::fromUtf8(c.protect), QString::fromUtf8(c.expire));
        SCOPED_TRACE(std::string(c.tries) + "/" + c.protect + "/" + c.expire);
        if (c.error == nullptr) {
            EXPECT_FALSE(error.has_value()) << *error;
        } else {
            ASSERT_TRUE(error.has_value());
            EXPECT_STREQ(*error, c.error);
        }
    }
}

// intValue skips leading blanks, takes a sign, stops at the first non-digit and gives 0 when no
// digit starts the text. Values beyond int are clamped to INT_MAX or INT_MIN.
TEST(SecurityPolicyRules, IntegerReadingOfTypedText) {
    const std::pair<const char*, int> cases[] = {
        {"42", 42},
        {"  7abc", 7},
        {"-3", -3},
        {"+8", 8},
        {"x1", 0},
        {"", 0},
        {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
        {"2147483647", 2147483647},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(SecurityPolicyRules::intValue(QString::fromUtf8(text)), value) << text;
}

// Fields are checked as SMTP, sender, password, port, recipient. A sender with a five-letter
// top-level part or a leading blank is rejected. An empty or non-digit port reports digits-only,
// while "000" reads as 0 and reports the port as missing.
TEST(SecurityPolicyRules, MailChecksInOrder) {
    const SecurityMailInput good{
        "smtp.example.com", "qa@example.com", "pw", "ops@example.org", "465", true};
    EXPECT_FALSE(SecurityPolicyRules::checkMail(good).has_value());
    // Returns an empty string when the changed form is accepted, so each expectation names the one
    // message that change causes.
    auto with = [&](auto change) {
        SecurityMailInput m = good;
        change(m);
        const auto e = SecurityPolicyRules::checkMail(m);
        return e ? std::string(*e) : std::string();
    };
    EXPECT_EQ(with([](auto& m) { m.smtp.clear(); }), "请输入SMTP");
    EXPECT_EQ(with([](auto& m) { m.sendmail.clear(); }), "请输入发件人邮箱");
    // A top-level part of five letters is not an address here.
    EXPECT_EQ(with([](auto& m) { m.sendmail = "qa@example.abcde"; }), "发件人邮箱格式不正确");
    EXPECT_EQ(with([](auto& m) { m.sendmail = " qa@example.com"; }), "发件人邮箱格式不正确");
    EXPECT_EQ(with([](auto& m) { m.password.clear(); }), "请输入密码");
    EXPECT_EQ(with([](auto& m) { m.port.clear(); }), "端口只能输入数字");
    EXPECT_EQ(with([](auto& m) { m.port = "25a"; }), "端口只能输入数字");
    EXPECT_EQ(with([](auto& m) { m.port = "000"; }), "请输入端口");
    EXPECT_EQ(with([](auto& m) { m.receivemail.clear(); }), "请输入收件人邮箱");
    EXPECT_EQ(with([](auto& m) { m.receivemail = "ops@"; }), "收件人邮箱格式不正确");
}

}  // namespace
