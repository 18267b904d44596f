#include "devices/com/ComModelCodes.h"

#include <array>

#include "devices/com/KIV3.h"
#include "devices/com/KIV3m.h"
#include "devices/com/KIV6.h"
#include "devices/com/Nerin2.h"
#include "devices/com/Nerin2QK.h"
#include "devices/com/Nerin2QY.h"
#include "devices/com/Nerin34.h"
#include "devices/com/Nerin34m.h"
#include "devices/com/Nerin8Com.h"
#include "devices/com/QOR34.h"

namespace {

template <class Model>
constexpr ComModelCode code(int value) {
    return {value, Model::kTraits.className, &Model::create};
}

}  // namespace

std::span<const ComModelCode> ComModelCodes::entries() {
    static constexpr std::array kCodes{
        code<Nerin34>(61),   code<Nerin2>(40), code<Nerin2QY>(41), code<Nerin2QK>(42),
        code<Nerin8Com>(50), code<KIV3>(62),   code<Nerin34m>(63), code<KIV3m>(64),
        code<QOR34>(189),    code<KIV6>(80),
    };
    return kCodes;
}

std::shared_ptr<ComDevice> ComModelCodes::create(int code) {
    for (const ComModelCode& entry : entries()) {
        if (entry.code == code) return entry.create();
    }
    return nullptr;
}

std::optional<int> ComModelCodes::codeFor(const QString& className) {
    for (const ComModelCode& entry : entries()) {
        if (className == QLatin1String(entry.className)) return entry.code;
    }
    return std::nullopt;
}
