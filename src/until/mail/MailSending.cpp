/*
 * Keeps the process-wide default sender behind a mutex. It also turns MailResult values into the
 * untranslated reasons and translated report lines shown to users. defaultSender hands out a
 * shared_ptr copy, so a sender replaced through setDefaultSender stays alive for whoever still
 * holds the old one.
 */
#include "until/mail/MailSending.h"

#include <mutex>

#include "base/StringHelper.h"

namespace {
// Function-local statics are made on first use from any thread, so the slot and its lock exist
// before the first call.
std::mutex& senderMutex() {
    static std::mutex mutex;
    return mutex;
}
std::shared_ptr<MailSending>& senderSlot() {
    static std::shared_ptr<MailSending> sender;
    return sender;
}
}  // namespace

std::shared_ptr<MailSending> MailSending::defaultSender() {
    std::lock_guard lock(senderMutex());
    return senderSlot();
}

void MailSending::setDefaultSender(std::shared_ptr<MailSending> sender) {
    std::lock_guard lock(senderMutex());
    senderSlot() = std::move(sender);
}

QString MailSending::failureReason(MailResult result) {
    switch (result) {
        case MailResult::NoEncryption:
            return QString::fromUtf8(translatable("服务器未提供加密(SSL或STARTTLS),密码未发送"));
        case MailResult::Refused:
            return QString::fromUtf8(translatable("服务器拒绝(登录、发件人、收件人或邮件)"));
        case MailResult::Unreachable:
            return QString::fromUtf8(translatable("无法连接服务器"));
        case MailResult::EncryptionFailed:
            return QString::fromUtf8(translatable("加密连接失败(证书不受信任或该端口不支持SSL)"));
        case MailResult::NotRun:
            return QString::fromUtf8(translatable("邮件程序无法运行"));
        case MailResult::Sent:
        case MailResult::Failed:
            break;
    }
    return QString();
}

QString MailSending::resultLine(const QString& recipient, MailResult result) {
    // The line feed stays out of the translated texts so that the tables need no escapes.
    if (result == MailResult::Sent)
        return StringHelper::format(localizedString("发送邮件到'%@'成功;"), {recipient}) + u'\n';
    // Sent and Failed have no reason, so Failed takes the plain failure line. Unreachable for
    // recipient x gives the third form, with the translated reason after the colon.
    const QString reason = failureReason(result);
    if (reason.isEmpty())
        return StringHelper::format(localizedString("发送邮件到'%@'失败;"), {recipient}) + u'\n';
    return StringHelper::format(localizedString("发送邮件到'%@'失败:%@;"),
                                {recipient, localizedString(reason)}) +
           u'\n';
}
