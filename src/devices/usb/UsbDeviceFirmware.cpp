// The firmware upload of UsbDevice, kept apart from the logger commands in UsbDevice.cpp.

#include <QtDebug>

#include "devices/usb/FirmwareImage.h"
#include "devices/usb/UsbDevice.h"

namespace {

using Status = FirmwareUploadResult::Status;
using Failure = FirmwareUploadResult::Failure;

constexpr int kSendAttempts = 4;  // the first send and three retries

}  // namespace

FirmwareUploadResult UsbDevice::FWDownLoader(const QString& path, const FirmwareHandler& handler) {
    const auto report = [&handler](bool ok, double value) {
        if (handler) handler(ok, value);
    };
    FirmwareUploadResult result;

    // The logger may be gone without this object having noticed yet: the connection's own
    // unplugged record is asked too.
    bool gone = isUnplugged();
    {
        std::lock_guard lock(ioMutex_);
        if (!transport_) {
            gone = true;
        } else if (transport_->isUnplugged()) {
            unplugged_.store(true);
            gone = true;
        }
    }
    if (gone) {
        result.failure = Failure::NotConnected;
        result.detail = QStringLiteral("logger not connected; nothing sent");
        qWarning() << "usb: firmware upload:" << result.detail;
        return result;
    }

    const UsbTiming pacing = timing();
    const auto blockPause = deviceName().toUpper().contains(QStringLiteral("WEXA"))
                                ? pacing.firmwareBlockPauseWexa
                                : pacing.firmwareBlockPause;

    FirmwareImage::Loaded loaded = FirmwareImage::load(path);
    if (!loaded.image) {
        result.failure = loaded.failure;
        result.detail = loaded.detail;
        qWarning() << "usb: firmware upload:" << result.detail;
        report(false, 1.0);
        return result;
    }
    const FirmwareImage& image = *loaded.image;
    const std::size_t blocks = image.blockCount();
    result.blocks = static_cast<int64_t>(blocks);

    // The announcement is not answered; a logger that missed it shows up at the first block.
    const auto properties = image.propertiesPacket();
    sendReport(properties);
    pauseOnLine(pacing.firmwareAnnouncePause);

    bool failed = false;
    bool cancelled = false;
    for (std::size_t index = 0; index < blocks; ++index) {
        if (cancelFwDown()) {
            cancelled = true;
            break;
        }
        const std::vector<uint8_t> packet = image.blockPacket(index);
        if (sendData(packet.data(), static_cast<int32_t>(packet.size())) < 0) {
            failed = true;
            result.failedBlock = static_cast<int64_t>(index);
            break;
        }
        pauseOnLine(blockPause);
        result.blocksSent = static_cast<int64_t>(index) + 1;
        // (index + 1) / blocks as a percentage, divided last so that whole percentages come out
        // whole and the last block gives exactly 100.
        report(true, static_cast<double>(index + 1) * 100.0 / static_cast<double>(blocks));
    }

    // Whatever ended the loop, the logger is told that the transfer is over.
    const bool endAnswered = sendFWOver();

    if (failed) {
        if (isUnplugged()) {
            result.failure = Failure::Unplugged;
            result.detail = QStringLiteral("logger unplugged at block %1 of %2")
                                .arg(*result.failedBlock)
                                .arg(blocks);
        } else {
            result.failure = Failure::BlockNotSent;
            result.detail = QStringLiteral("block %1 of %2 could not be sent")
                                .arg(*result.failedBlock)
                                .arg(blocks);
        }
        qWarning() << "usb: firmware upload failed:" << result.detail;
        report(false, 1.0);
    } else if (cancelled) {
        result.status = Status::Cancelled;
        result.detail =
            QStringLiteral("cancelled after %1 of %2 blocks").arg(result.blocksSent).arg(blocks);
    } else if (endAnswered) {
        result.status = Status::Completed;
    } else {
        result.status = Status::Unconfirmed;
        result.detail = QStringLiteral("every block sent; the end of the transfer got no answer");
        qWarning() << "usb: firmware upload:" << result.detail;
    }
    if (endAnswered) report(true, 1.0);
    return result;
}

int32_t UsbDevice::sendData(const uint8_t* data, int32_t length) {
    if (!data || length <= 0) return -1;
    if (isUnplugged()) return -1;
    if (!hasTransport()) {
        qWarning() << "没有找到设备 - ";
        return -1;
    }
    const UsbTiming pacing = timing();
    const std::chrono::microseconds retryPauses[kSendAttempts - 1] = {
        pacing.firmwareRetryPause1, pacing.firmwareRetryPause2, pacing.firmwareRetryPause3};
    const std::span<const uint8_t> packet(data, static_cast<std::size_t>(length));
    const int block = length >= 13 ? (data[11] << 8) | data[12] : -1;
    for (int attempt = 0; attempt < kSendAttempts; ++attempt) {
        if (attempt > 0) pauseOnLine(retryPauses[attempt - 1]);
        if (sendReport(packet)) return 0;
        qWarning().nospace() << "usb: firmware block " << block << ": send failed (attempt "
                             << attempt + 1 << " of " << kSendAttempts << ")";
        // Waiting for a logger that has been pulled out would only delay the failure.
        if (isUnplugged() || !hasTransport()) return -1;
    }
    return -1;
}

bool UsbDevice::sendFWOver() {
    const auto packet = FirmwareImage::endPacket();
    if (!sendReport(packet)) return false;
    // A logger that answers slowly is waited for as long as its replies lately take.
    ReportBuffer reply{};
    const auto wait = settleWindow(timing());
    return receiveReport(reply, static_cast<int>(wait.count())) > 0;
}
