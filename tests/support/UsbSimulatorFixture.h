#pragma once

#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/NotificationCenter.h"
#include "devices/DeviceDelegate.h"
#include "devices/usb/UsbBlockBuilder.h"
#include "devices/usb/UsbDevice.h"
#include "devices/usb/UsbLoggerSimulator.h"

// Helpers for the USB transport tests: a logger model whose name and humidity a test chooses,
// simulators built from the block fixtures, and views of the requests a simulator received.
namespace usbsim {

// A USB logger model with the answers a test needs.
class TestUsbLogger : public UsbDevice {
  public:
    explicit TestUsbLogger(QString name = QStringLiteral("Wexa477Q"), bool humidity = true)
        : name_(std::move(name)), humidity_(humidity) {}
    QString deviceName() const override { return name_; }
    bool hasHumidity() const override { return humidity_; }
    ModelRules modelRules() const override { return rules ? *rules : UsbDevice::modelRules(); }

    // The rules of the model this logger stands for; unset, those of the model of its name.
    std::optional<ModelRules> rules;

  private:
    QString name_;
    bool humidity_;
};

// `count` readings every `intervalSeconds` from `start`, temperatures and humidities moving.
std::vector<usbfixture::PackedReading> series(int count, usbfixture::LoggerDate start,
                                              int intervalSeconds);
std::vector<UsbLoggerSimulator::Reading> packAll(
    const std::vector<usbfixture::PackedReading>& readings);

// A simulator holding the blocks of the fields and the readings; the statistics' record count
// is set to the number of readings unless `recordCount` says otherwise.
std::shared_ptr<UsbLoggerSimulator> makeSimulator(
    const usbfixture::UsbConfigFields& config, usbfixture::UsbStatisticsFields statistics,
    const std::vector<usbfixture::PackedReading>& readings, std::optional<int> recordCount = {});

// A logger object of the test model connected to the simulator, with no pauses and a short
// reply time limit.
std::shared_ptr<TestUsbLogger> connect(
    const std::shared_ptr<UsbLoggerSimulator>& simulator,
    const QString& name = QStringLiteral("Wexa477Q"), bool humidity = true,
    std::chrono::milliseconds replyTimeout = std::chrono::milliseconds{100});

// The header fields of one request as the simulator received it.
struct Request {
    int command = -1;
    int subCommand = -1;
    int address = -1;
    int length = -1;
    std::size_t size = 0;  // bytes written
};
Request parse(const UsbLoggerSimulator::Report& report);
std::vector<Request> parseAll(const std::vector<UsbLoggerSimulator::Report>& reports);
// The requests of one command.
std::vector<Request> withCommand(const std::vector<UsbLoggerSimulator::Report>& reports,
                                 int command);

// Counts "notification_read_data_finish" posts while it lives.
class ReadDataFinishCounter {
  public:
    ReadDataFinishCounter();
    int count() const { return count_.load(); }

  private:
    std::atomic<int> count_{0};
    NotificationObserver observer_;
};

// Keeps every progress call.
class ProgressRecorder : public DeviceDelegate {
  public:
    void readDataProgress(int64_t total, int64_t current) override {
        calls.emplace_back(total, current);
    }
    std::vector<std::pair<int64_t, int64_t>> calls;
};

}  // namespace usbsim
