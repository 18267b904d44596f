/*
 * Builds a compile-time table with one row per class in ComModelList, each row holding that
 * class's kTraits code, its class name and its create function, and answers code and class-name
 * lookups by searching the rows in table order.
 */
#include "devices/com/ComModelCodes.h"

#include <array>

#include "devices/com/ComModels.h"

namespace {

template <class... Models>
constexpr auto codeTable(ComModelClasses<Models...>) {
    return std::array<ComModelCode, sizeof...(Models)>{
        ComModelCode{Models::kTraits.code, Models::kTraits.className, &Models::create}...};
}

}  // namespace

std::span<const ComModelCode> ComModelCodes::entries() {
    static constexpr auto kCodes = codeTable(ComModelList{});
    return kCodes;
}

std::shared_ptr<ComDevice> ComModelCodes::create(int code) {
    for (const ComModelCode& entry : entries()) {
        // With two rows of the same code, the earlier row in table order wins.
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
