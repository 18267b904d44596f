/*
 * decide turns the facts into an outcome by a fixed priority: user stop, undecoded settings, no
 * failure, then failure. tell shows a notice only for failures, keyed by noticeName.
 */
#include "controller/common/tabs/ReadEnd.h"

#include "base/StringHelper.h"
#include "devices/Device.h"
#include "until/ProgressManager.h"
#include "until/widgets/ViewControllerHelper.h"

ReadEnd::Outcome ReadEnd::decide(const Facts& facts) {
    // A user stop wins even over a failure, so no message is built.
    if (facts.stoppedByUser) return {Kind::Stopped, QString()};
    if (!facts.configDecoded) {
        return {Kind::Failed, StringHelper::format(
                                  localizedString("无法读取%@的参数设置，未读取也未保存任何数据。"),
                                  {facts.loggerName})};
    }
    if (!facts.failure) return {Kind::Exact, QString()};
    // earlierKept picks the wording that says the earlier data stays shown.
    const QString text = facts.earlierKept
                             ? localizedString("读取%@的数据失败：%@。仍显示之前读取的数据。")
                             : localizedString("读取%@的数据不完整：%@");
    return {Kind::Failed, StringHelper::format(text, {facts.loggerName, *facts.failure})};
}

void ReadEnd::tell(const Outcome& outcome, const Device& device, QWidget* near) {
    if (outcome.kind != Kind::Failed) return;
    // A read whose tab went meanwhile is still told, over the window it was read in.
    QWidget* window = near ? near : ProgressManager::sharedInstance().hostWindow();
    ViewControllerHelper::showNotice(window, noticeName(device), localizedString("读取数据"),
                                     outcome.message);
}

QString ReadEnd::noticeName(const Device& device) {
    // Without a serial number in the configuration, the device's identifier is used instead,
    // giving readNotice:name:identifier.
    const std::optional<QString> serial = device.config()->Serial;
    return QStringLiteral("readNotice:%1:%2")
        .arg(device.deviceName(), serial ? *serial : device.identifier());
}
