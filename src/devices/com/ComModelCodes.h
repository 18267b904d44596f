#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <span>

#include "devices/com/ComDevice.h"

// One serial model code: the code a logger reports (byte 3 of its setting reply) and the model
// class it names.
struct ComModelCode {
    int code = 0;
    const char* className = "";
    std::shared_ptr<ComDevice> (*create)() = nullptr;
};

// How a serial logger's model class follows from the model code it reports. Install create as
// ComDevice's model factory (LoggerModels::registerAll does).
class ComModelCodes {
  public:
    // The codes the program knows: one per row of the serial model table, in its order.
    static std::span<const ComModelCode> entries();
    // A new logger object of the model the code names, or null for a code that names none.
    static std::shared_ptr<ComDevice> create(int code);
    // The code of a serial model class, or none. For simulated loggers.
    static std::optional<int> codeFor(const QString& className);
};
