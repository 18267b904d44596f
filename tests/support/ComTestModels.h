#pragma once

#include <memory>

#include "devices/com/ComDevice.h"
#include "devices/com/ComLoggerSimulator.h"

// Stand-ins for the serial model classes: one logger object per model of the simulator's table,
// answering the capabilities the transport asks (name, humidity, additional block, group size).
class TestComModel : public ComDevice {
  public:
    explicit TestComModel(const ComLoggerSimulator::Model& model) : model_(model) {}
    QString deviceName() const override { return model_.name; }
    bool hasHumidity() const override { return model_.hasHumidity; }
    bool isSupportAdditional() const override { return model_.isSupportAdditional; }
    bool isSuportDoubleTemp() const override { return model_.isSupportAdditional; }
    int getCountPerGroup() const override { return model_.countPerGroup; }
    bool enableFormat() const override { return true; }
    int32_t deviceCapaticy() const override { return 16000; }

  private:
    ComLoggerSimulator::Model model_;
};

// Installs a model factory knowing the ten serial model codes for its lifetime, then puts the
// previous factory back. The serial scans' memory of ports is cleared at both ends.
class ScopedComModels {
  public:
    ScopedComModels();
    ~ScopedComModels();
    ScopedComModels(const ScopedComModels&) = delete;
    ScopedComModels& operator=(const ScopedComModels&) = delete;

    // The stand-in for a code of the table, or null.
    static std::shared_ptr<ComDevice> create(int code);

  private:
    ComDevice::ModelFactory previous_;
};
