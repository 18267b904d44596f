// What the logger simulator offers beyond the logger commands the transport tests use: commands
// it does not know, requests that are not well framed, faults that strike a limited number of
// times, and unplugging and plugging in again.
#include "devices/usb/UsbLoggerSimulator.h"

#include <gtest/gtest.h>

#include "devices/usb/HidPacket.h"
#include "support/UsbSimulatorFixture.h"

using namespace usbfixture;
using namespace usbsim;
using Fault = UsbLoggerSimulator::Fault;

namespace {

// The firmware end packet: 33 CC 00 08 11 03 00 1B.
const std::vector<uint8_t> kFirmwareEnd{0x33, 0xCC, 0x00, 0x08, 0x11, 0x03, 0x00, 0x1B};

std::shared_ptr<UsbLoggerSimulator> plainSimulator() {
    // The simulator is built from default configuration and statistics fields and an empty third
    // argument.
    return makeSimulator(UsbConfigFields{}, UsbStatisticsFields{}, {});
}

// A simulator that knows one more command by overriding the hook.
class FirmwareAwareSimulator : public UsbLoggerSimulator {
  public:
    using UsbLoggerSimulator::UsbLoggerSimulator;
    // Public, so the test can read how many block packets reached the hook.
    int blocks = 0;

  protected:
    // The hook for commands the simulator has no built-in answer for. The reports it returns are
    // sent back as replies, and an empty vector means no reply.
    std::vector<Report> handleOtherCommand(const Report& request) override {
        // Commands other than firmware go unanswered.
        if (request[4] != HidPacket::kFirmware) return {};
        if (request[5] == 0x02) {
            ++blocks;
            return {};  // blocks are not answered
        }
        // Every other firmware sub-command gets a reply that carries its sub-command.
        return {makeReply(HidPacket::kFirmware, request[5], 0, 0)};
    }
};

}  // namespace

TEST(UsbLoggerSimulator, UnknownCommandsGoToAHandlerOrGetNoReply) {
    const auto simulator = plainSimulator();
    const auto logger = connect(simulator, "Wexa477", false, std::chrono::milliseconds{10});
    UsbDevice::ReportBuffer reply{};

    // With no handler registered, the firmware end packet gets no reply.
    EXPECT_EQ(logger->exchange(kFirmwareEnd, reply, {0, 64}).status,
              UsbDevice::ExchangeStatus::NoReply);

    std::vector<std::vector<uint8_t>> seen;
    // The handler records each request and answers with the request's own sub-command. The end
    // packet's sub-command is 0x03, so the reply's is too.
    simulator->setCommandHandler(HidPacket::kFirmware, [&](const UsbLoggerSimulator::Report& r) {
        seen.push_back(r);
        return std::vector<UsbLoggerSimulator::Report>{
            UsbLoggerSimulator::makeReply(HidPacket::kFirmware, r[5], 0, 0)};
    });
    const auto answered = logger->exchange(kFirmwareEnd, reply, {0, 64});
    ASSERT_TRUE(answered.ok());
    EXPECT_EQ(answered.reply.command, HidPacket::kFirmware);
    EXPECT_EQ(answered.reply.subCommand, 0x03);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], kFirmwareEnd);

    // Faults strike handled commands too; `times` limits them (a send retried succeeds).
    simulator->addFault(
        {Fault::WriteFails, HidPacket::kFirmware, UsbLoggerSimulator::kAnyChunk, 1});
    EXPECT_FALSE(logger->sendReport(kFirmwareEnd));
    EXPECT_TRUE(logger->sendReport(kFirmwareEnd));
}

TEST(UsbLoggerSimulator, SubclassesAnswerFurtherCommands) {
    const auto simulator = std::make_shared<FirmwareAwareSimulator>(
        buildUsbConfigBlock(UsbConfigFields{}), buildUsbStatisticsBlock(UsbStatisticsFields{}));
    const auto logger = connect(simulator, "Wexa477", false, std::chrono::milliseconds{10});
    std::vector<uint8_t> block(64, 0);
    // Framing of the block: 33 CC, then byte 3 holds the length of 64, byte 4 the command and byte
    // 5 sub-command 0x02. The last byte is the checksum of the first 63.
    block[0] = 0x33;
    block[1] = 0xCC;
    block[3] = 64;
    block[4] = HidPacket::kFirmware;
    block[5] = 0x02;
    block[63] = HidPacket::checksum(std::span(block.data(), 63));
    // `sendReport` is used because blocks get no reply to wait for.
    EXPECT_TRUE(logger->sendReport(block));
    EXPECT_TRUE(logger->sendReport(block));
    UsbDevice::ReportBuffer reply{};
    EXPECT_TRUE(logger->exchange(kFirmwareEnd, reply, {0, 64}).ok());
    EXPECT_EQ(simulator->blocks, 2);
    // The ordinary commands still work.
    EXPECT_TRUE(logger->readSetting());
}

TEST(UsbLoggerSimulator, RequestsThatAreNotWellFramedAreIgnored) {
    const auto simulator = plainSimulator();
    const auto logger = connect(simulator, "Wexa477", false, std::chrono::milliseconds{10});
    auto stop = HidPacket::stopRequest();
    // Flipping every bit of the checksum byte makes the framing check fail.
    stop.back() ^= 0xFF;
    UsbDevice::ReportBuffer reply{};
    EXPECT_EQ(logger->exchange(stop, reply, {0, 64}).status, UsbDevice::ExchangeStatus::NoReply);
    // The bad request is neither answered nor acted on, so the stop does not take effect.
    EXPECT_EQ(simulator->badRequestCount(), 2);  // unanswered, it is asked once more
    EXPECT_FALSE(simulator->isStopped());
}

TEST(UsbLoggerSimulator, UnpluggedLoggerRefusesConnectionsUntilPluggedIn) {
    const auto simulator = plainSimulator();
    const auto before = connect(simulator, "Wexa477", false);
    // After unplugging, new connections are refused. The open one fails its next read and marks
    // itself unplugged.
    simulator->unplug();
    EXPECT_FALSE(simulator->connect());
    EXPECT_FALSE(before->readSetting());
    EXPECT_TRUE(before->isUnplugged());

    simulator->plugIn();
    const auto after = connect(simulator, "Wexa477", false);
    EXPECT_TRUE(after->readSetting());
    EXPECT_FALSE(before->readSetting());  // an old connection stays dead, as a hidraw node does
}

TEST(UsbLoggerSimulator, ConfigurationWritesWaitForTheApply) {
    const auto simulator = plainSimulator();
    const auto original = simulator->configBlock();
    const auto logger = connect(simulator, "Wexa477", false);

    std::vector<uint8_t> data(50, 0x77);
    UsbDevice::ReportBuffer request{};
    // Writes 50 bytes at offset 250 of the configuration.
    HidPacket::initializePacket(request, HidPacket::kWriteConfig, 0, 250, 50, data);
    UsbDevice::ReportBuffer reply{};
    const auto written = logger->exchange(request, reply, {0, 64});
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(written.reply.count, 50);
    // The stored configuration is unchanged until the apply. The write is held as a pending
    // 300-byte copy.
    EXPECT_EQ(simulator->configBlock(), original);
    ASSERT_EQ(simulator->pendingConfig().size(), 300u);

    // Beyond the 300 bytes a logger takes back: nothing taken.
    HidPacket::initializePacket(request, HidPacket::kWriteConfig, 0, 300, 50, data);
    // A write at offset 300 lies wholly past those 300 bytes, so its count is 0.
    EXPECT_EQ(logger->exchange(request, reply, {0, 64}).reply.count, 0);

    const auto apply = HidPacket::applyRequest();
    ASSERT_TRUE(logger->exchange(apply, reply, {0, 64}).ok());
    const auto applied = simulator->configBlock();
    // After the apply only bytes 250 to 299 have changed, and the pending copy is cleared.
    EXPECT_EQ(std::vector<uint8_t>(applied.begin() + 250, applied.begin() + 300), data);
    EXPECT_EQ(std::vector<uint8_t>(applied.begin(), applied.begin() + 250),
              std::vector<uint8_t>(original.begin(), original.begin() + 250));
    EXPECT_TRUE(simulator->pendingConfig().empty());
}
