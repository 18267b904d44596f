#pragma once

#include <optional>
#include <string_view>

#include "devices/ModelTableCells.h"
#include "devices/com/ComModel.h"

// The serial logger models as one table: a row per model, in the order of their codes' table
// (ComModelCodes) and the archive registration, and a class per model made from its row by one
// line below. Archives name the model's class, so every model keeps a class of its own; the class
// adds nothing to its row. Adding a model: its row, its class line and its name in ComModelList
// (the build refuses a row that the list does not reach).
namespace com_model_table {

// Declared here, not pulled in with a using-directive, so the short cells win over any file-scope
// name of the same spelling in a file that includes this table (unity builds put many together).
using model_table_cells::A;
using model_table_cells::N;
using model_table_cells::o;
using model_table_cells::rowNamed;
using model_table_cells::S;
using model_table_cells::X;
using model_table_cells::Y;

// The sensor types offered: the two-probe models 19, 21 and 49 (23 too when the logger speaks
// the newer sensor protocol), the KIV-6 only 19 and 49.
inline constexpr ComSensorFilter F3{.kept = {19, 21, 49}, .keptCount = 3};
inline constexpr ComSensorFilter F3v{
    .kept = {19, 21, 49}, .keptCount = 3, .with23OnVersionSensor = true};
inline constexpr ComSensorFilter F2{.kept = {19, 49}, .keptCount = 2};

// clang-format off
// Columns: the class (its stored name), `deviceName`, the model code, then `deviceCapaticy`,
// `hasHumidity`, `probeType`, `isSupportAdditional`, `isSuportDoubleTemp`, `enableFormat`,
// `getCountPerGroup` and the sensor filter, in the order of ComModelTraits; last the model's
// rules (ModelRules, 1 yes, 0 no): quick reset, start-delay and alarm-delay hour limits, extended
// information, fixed humidity probe, external probe, record count in the statistics block,
// firmware 1.3 statistics layout, sensor type row, probe-fault readings.
inline constexpr ComModelTraits kRows[] = {
//   class        deviceName   code  cap    hum  probe  addl  dblT  fmt  group  sensors  rules: reset dly alm ext fixH extP blkN v13 snsr nc
    {"Nerin34",   "Nerin-34",  61,   16000, Y,   1,     Y,    Y,    Y,   200,   F3,      {S, 23, 9, 0, 0, 0, 0, 0, 1, 0}},
    {"Nerin2",    "Nerin-2",   40,   16000, N,   o,     N,    o,    Y,   o,     o,       {A, 23, 9, 0, 0, 0, 0, 0, 0, 0}},
    {"Nerin2QY",  "Nerin-2QY", 41,   8000,  Y,   o,     N,    o,    Y,   o,     o,       {A, 23, 9, 0, 0, 0, 0, 0, 0, 0}},
    {"Nerin2QK",  "Nerin-2QK", 42,   16000, Y,   o,     N,    o,    Y,   o,     o,       {A, 23, 9, 0, 0, 0, 0, 0, 0, 0}},
    {"Nerin8Com", "Nerin-8",   50,   32000, N,   0,     N,    o,    Y,   500,   o,       {A, 23, 9, 0, 0, 0, 0, 0, 0, 0}},
    {"KIV3",      "KIV-3",     62,   16000, Y,   1,     Y,    Y,    Y,   200,   F3v,     {S, 23, 9, 0, 0, 0, 0, 0, 1, 0}},
    {"Nerin34m",  "Nerin-34m", 63,   16000, Y,   1,     Y,    Y,    Y,   200,   F3,      {A, 23, 9, 0, 0, 0, 0, 0, 1, 0}},
    {"KIV3m",     "KIV-3m",    64,   16000, Y,   1,     Y,    Y,    Y,   200,   F3v,     {S, 23, 9, 0, 0, 0, 0, 0, 1, 0}},
    {"QOR34",     "QOR-34",    189,  16000, Y,   1,     Y,    Y,    Y,   200,   F3,      {A, 23, 9, 0, 0, 0, 0, 0, 0, 0}},
    {"KIV6",      "KIV-6",     80,   32000, Y,   1,     Y,    Y,    Y,   200,   F2,      {A, 23, 9, 0, 0, 0, 0, 0, 0, 0}},
};
// clang-format on

// The row of a class name; naming a model the table lacks does not compile.
consteval ComModelTraits row(std::string_view className) {
    return rowNamed(kRows, className);
}

}  // namespace com_model_table

// The class of one model: its stored class name is the C++ name, its answers its table row.
#define QUILLMERE_COM_MODEL(Name)                                              \
    class Name final : public ComModel<Name> {                                 \
      public:                                                                  \
        static constexpr ComModelTraits kTraits = com_model_table::row(#Name); \
    }

QUILLMERE_COM_MODEL(Nerin34);
QUILLMERE_COM_MODEL(Nerin2);
QUILLMERE_COM_MODEL(Nerin2QY);
QUILLMERE_COM_MODEL(Nerin2QK);
QUILLMERE_COM_MODEL(Nerin8Com);
QUILLMERE_COM_MODEL(KIV3);
QUILLMERE_COM_MODEL(Nerin34m);
QUILLMERE_COM_MODEL(KIV3m);
QUILLMERE_COM_MODEL(QOR34);
QUILLMERE_COM_MODEL(KIV6);

#undef QUILLMERE_COM_MODEL

// Every serial model class, in table order, for the code table and the archive registry.
template <class... Models>
struct ComModelClasses {
    static consteval bool followsTheTable() {
        return model_table_cells::classesFollowRows<Models...>(com_model_table::kRows);
    }
};
using ComModelList = ComModelClasses<Nerin34, Nerin2, Nerin2QY, Nerin2QK, Nerin8Com, KIV3, Nerin34m,
                                     KIV3m, QOR34, KIV6>;
// A model is found by its code and read from archives only through this list: a row without its
// class line and its name here would never be used.
static_assert(ComModelList::followsTheTable(),
              "every row of the serial model table needs its class line and its place, in table "
              "order, in ComModelList");
