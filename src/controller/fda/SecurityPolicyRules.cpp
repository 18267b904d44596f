/*
 * Checks the texts typed on the security policy and mailbox screens and returns either nothing or
 * the message of the first rule broken. intValue gives the loose integer reading used for ranges,
 * isAllDigits gives the strict form check and validateEmail checks the address shape. checkPolicy
 * and checkMail run these checks in a fixed order and stop at the first failure.
 */
#include "controller/fda/SecurityPolicyRules.h"

#include <QRegularExpression>
#include <limits>

#include "base/StringHelper.h"

int SecurityPolicyRules::intValue(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && (text.at(i) == u' ' || text.at(i) == u'\t' || text.at(i) == u'\n' ||
                               text.at(i) == u'\r'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    qint64 value = 0;
    // The cap is one past INT_MAX so that a negative text can still reach INT_MIN: "-2147483649"
    // caps at 2147483648 and negates to INT_MIN exactly, while "99999999999" caps and is then
    // clamped down to INT_MAX.
    constexpr qint64 kLimit = qint64(std::numeric_limits<int>::max()) + 1;
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        value = value * 10 + (text.at(i).unicode() - u'0');
        if (value > kLimit) value = kLimit;  // keeps the sum bounded for any length
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return int(value);
}

bool SecurityPolicyRules::isAllDigits(const QString& text) {
    // Static, so the pattern is compiled once for all calls; an empty text has no digit and fails.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(text).hasMatch();
}

bool SecurityPolicyRules::validateEmail(const QString& text) {
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,4}")));
    return pattern.match(text).hasMatch();
}

std::optional<const char*> SecurityPolicyRules::checkPolicy(const QString& trylogincount,
                                                            const QString& protecttime,
                                                            const QString& expiretime) {
    const int tries = intValue(trylogincount);
    if (tries < 3) return translatable("登录尝试次数不能小于3次");
    if (tries > 10) return translatable("登录尝试次数不能大于10次");
    // Only texts that read as 3 to 10 get here, so "5x" is refused at this point as not an
    // integer.
    if (!isAllDigits(trylogincount)) return translatable("登录尝试次数只能输入整数");
    // A value below the lower bound is told both bounds: "below 100" would not say what is
    // wrong with -1.
    if (intValue(protecttime) < 0) return translatable("登录保护时间请输入0-100的整数");
    // A text without digits reads as 0 and passes the check above, so "abc" is refused here.
    if (!isAllDigits(protecttime) || intValue(protecttime) > 100)
        return translatable("登录保护时间请输入小于100的整数");
    const int expire = intValue(expiretime);
    if (!isAllDigits(expiretime) || expire < 30 || expire > 100)
        return translatable("密码过期时间请输入30-100的整数");
    return std::nullopt;
}

std::optional<const char*> SecurityPolicyRules::checkMail(const SecurityMailInput& mail) {
    if (mail.smtp.isEmpty()) return translatable("请输入SMTP");
    if (mail.sendmail.isEmpty()) return translatable("请输入发件人邮箱");
    if (!validateEmail(mail.sendmail)) return translatable("发件人邮箱格式不正确");
    if (mail.password.isEmpty()) return translatable("请输入密码");
    if (!isAllDigits(mail.port)) return translatable("端口只能输入数字");
    // An empty port already failed the digits test; "0" or "000" are digits but read as 0, so the
    // user is asked for a port.
    if (intValue(mail.port) == 0) return translatable("请输入端口");
    if (mail.receivemail.isEmpty()) return translatable("请输入收件人邮箱");
    if (!validateEmail(mail.receivemail)) return translatable("收件人邮箱格式不正确");
    return std::nullopt;
}
