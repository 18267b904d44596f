#include "until/mail/MailSending.h"

#include <mutex>

namespace {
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
