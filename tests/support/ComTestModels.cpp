#include "support/ComTestModels.h"

ScopedComModels::ScopedComModels() : previous_(ComDevice::modelFactory()) {
    ComDevice::setModelFactory(&ScopedComModels::create);
}

ScopedComModels::~ScopedComModels() {
    ComDevice::setModelFactory(previous_);
}

std::shared_ptr<ComDevice> ScopedComModels::create(int code) {
    for (const auto& model : ComLoggerSimulator::serialModels()) {
        if (model.code == code) return std::make_shared<TestComModel>(model);
    }
    return nullptr;
}
