#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "devices/ModelRules.h"

// The short cells of the model tables (UsbModels.h, ComModels.h), so that a row reads as one line.
namespace model_table_cells {

// Y and N are the model's own answer, o leaves the transport's (and so Device's) answer
// standing, as a model class that does not override the operation would.
inline constexpr std::optional<bool> Y = true;
inline constexpr std::optional<bool> N = false;
inline constexpr std::nullopt_t o = std::nullopt;
// Quick reset cells of the rule columns: allowed, never, only while not recording.
inline constexpr ModelRules::QuickReset A = ModelRules::QuickReset::allowed;
inline constexpr ModelRules::QuickReset X = ModelRules::QuickReset::never;
inline constexpr ModelRules::QuickReset S = ModelRules::QuickReset::whileNotRecording;

// The row of a class name, at compile time; naming a model the table lacks does not compile.
template <class Row, std::size_t Count>
consteval Row rowNamed(const Row (&rows)[Count], std::string_view className) {
    for (const Row& row : rows) {
        if (className == row.className) return row;
    }
    throw "no such model in the table";
}

// Whether `Classes` are the classes of `rows`, one for each row and in the rows' order: a row
// that no class (or no list of the classes) reaches fails the build where this is asserted.
template <class... Classes, class Row, std::size_t Count>
consteval bool classesFollowRows(const Row (&rows)[Count]) {
    const std::string_view names[] = {std::string_view(Classes::kTraits.className)..., ""};
    if (sizeof...(Classes) != Count) return false;
    for (std::size_t i = 0; i < Count; ++i) {
        if (names[i] != rows[i].className) return false;
    }
    return true;
}

}  // namespace model_table_cells
