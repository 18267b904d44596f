#include "support/ComTestModels.h"

#include "devices/com/ComPortScan.h"

ScopedComModels::ScopedComModels() : previous_(ComDevice::modelFactory()) {
    ComDevice::setModelFactory(&ScopedComModels::create);
    // A pseudo-terminal of an earlier test may come back under the same name at once.
    ComPortScan::forgetAll();
}

ScopedComModels::~ScopedComModels() {
    ComDevice::setModelFactory(previous_);
    ComPortScan::forgetAll();
}

std::shared_ptr<ComDevice> ScopedComModels::create(int code) {
    for (const auto& model : ComLoggerSimulator::serialModels()) {
        if (model.code == code) return std::make_shared<TestComModel>(model);
    }
    return nullptr;
}
