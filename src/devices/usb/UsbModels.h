/*
 * Holds every USB logger model's fixed answers as one compile-time array of UsbModelTraits rows,
 * looks a row up by class name at compile time, and stamps out one final class per model whose
 * kTraits is that row. UsbModelChain's entry template reads kTraits.className from these classes,
 * so the first column is the name that routeTo and modelClassNames report. Rows with a nonzero
 * vendor and product id belong to classes the chain's array lists directly. Rows with 0 and 0 are
 * no chain entry and are reached only through a family's member list. A new model needs a row and
 * a macro line, and a model with ids also needs its place in the chain's array.
 */
#pragma once

#include <optional>
#include <string_view>

#include "devices/ModelTableCells.h"
#include "devices/usb/UsbModel.h"

// The USB logger models as one table: a row per model, in identification order (the models that
// stand in the chain themselves first, then those the families choose), and a class per model
// made from its row by one line below. Archives name the model's class, so every model keeps a
// class of its own; the class adds nothing to its row.
namespace usb_model_table {

// Declared here, not pulled in with a using-directive, so the short cells win over any file-scope
// name of the same spelling in a file that includes this table (unity builds put many together).
using model_table_cells::A;
using model_table_cells::N;
using model_table_cells::o;
using model_table_cells::rowNamed;
using model_table_cells::S;
using model_table_cells::X;
using model_table_cells::Y;

// clang-format off
// Columns: the class (its stored name), `deviceName`, the vendor and product id of a model that
// stands in the identification chain itself (0 for one a family chooses), then `deviceCapaticy`,
// `tempMax`, `tempMin`, `hasHumidity`, `probeType`, `isProbeTypeSet`, `isSupportPassowrd`,
// `isSupportShadowData`, `isDisposable`, `isAutoDisconnect`, `isSupportFirmwareUpgrade`,
// `isSupportOnlyChinesepdf`, `isSupportShowTime`, `isLedFlashing`, `isSupportRecordMode`,
// `isSupportMultiBoot`, `isSupportLoopWhenFull`, `isRemoveShowTime`, `isRemoveRecordMode`,
// `isAllowSetCofnig`, `alarmNoMax` and `alarmNoMin`, in the order of UsbModelTraits; last the
// model's rules (ModelRules, 1 yes, 0 no): quick reset, start-delay and alarm-delay hour limits,
// extended information, fixed humidity probe, external probe, record count in the statistics
// block, firmware 1.3 statistics layout, sensor type row, probe-fault readings.
inline constexpr UsbModelTraits kRows[] = {
//   class            deviceName             vid     pid     cap     tMax  tMin  hum  probe  pSet  pwd  shadow  disp  autoDc  fw  zhPdf  show  led  rec  multi  loop  rmShow  rmRec  setCfg  noMax  noMin  rules: reset dly alm ext fixH extP blkN v13 snsr nc
    {"Davon6Device",  "DavOn 6R",            0x0416, 0x3008, 16000,  o,    o,    N,   0,     o,    Y,   Y,      o,    o,      o,  N,     N,    N,   N,   N,     o,    Y,      N,     o,      o,     o,  {A, 23, 24, 0, 0, 0, 1, 0, 0, 0}},
    {"Nerin94Device", "Nerin94",             0x04D8, 0x0015, 32000,  o,    o,    Y,   0,     o,    N,   o,      o,    o,      o,  N,     Y,    N,   N,   Y,     o,    N,      N,     o,      o,     o,  {A, 11,  9, 0, 0, 0, 0, 0, 0, 0}},
    {"Nerin8",        "Nerin-8+",            0x04D8, 0x3005, 32000,  o,    o,    N,   0,     Y,    Y,   o,      o,    o,      o,  N,     Y,    N,   N,   Y,     o,    N,      N,     o,      o,     o,  {S, 11,  9, 0, 1, 0, 1, 0, 0, 1}},
    {"Nerin84",       "Nerin-84",            0x04D8, 0x0033, 32000,  o,    o,    N,   0,     o,    N,   Y,      N,    N,      o,  N,     Y,    N,   N,   Y,     Y,    N,      N,     o,      o,     o,  {A, 11,  9, 0, 0, 0, 1, 0, 0, 0}},
    {"HalVin97",      "HalVin97",            0x04D8, 0x1014, 32000,  o,    o,    N,   0,     o,    N,   o,      o,    o,      o,  N,     N,    N,   N,   N,     o,    Y,      N,     o,      o,     o,  {A, 11,  9, 0, 0, 0, 1, 0, 0, 0}},
    {"HalVin97Q",     "HalVin97Q",           0x04D8, 0x1114, 32000,  o,    o,    Y,   0,     o,    N,   o,      o,    o,      o,  N,     N,    N,   N,   N,     o,    Y,      N,     o,      o,     o,  {A, 11,  9, 0, 0, 0, 1, 0, 0, 0}},
    {"Nerin44",       "Nerin-44",            0x04D8, 0xF5BB, 8000,   o,    o,    Y,   0,     o,    N,   o,      o,    o,      o,  N,     Y,    N,   N,   Y,     o,    N,      N,     o,      o,     o,  {A, 11,  9, 0, 0, 0, 0, 0, 0, 0}},
    {"Nerin88",       "Nerin-88",            0x04D8, 0x0037, 32000,  o,    o,    N,   0,     o,    N,   o,      Y,    o,      o,  N,     Y,    N,   N,   Y,     N,    N,      N,     o,      o,     o,  {A, 11,  9, 0, 0, 0, 0, 0, 0, 0}},
    {"Nerin46",       "Nerin-46",            0x04D8, 0x0012, 16000,  o,    o,    N,   0,     o,    N,   o,      o,    o,      o,  N,     Y,    N,   N,   Y,     o,    N,      N,     N,      o,     o,  {A, 11,  9, 0, 0, 0, 1, 0, 0, 0}},
    {"Nerin45",       "Nerin-45",            0x04D8, 0x0013, 16000,  o,    o,    N,   0,     o,    N,   o,      Y,    o,      o,  N,     Y,    N,   N,   Y,     N,    N,      N,     o,      o,     o,  {A, 11,  9, 0, 0, 0, 1, 0, 0, 0}},
    {"QOR84",         "QOR-84",              0x04D8, 0x2033, 32000,  o,    o,    N,   0,     o,    N,   o,      o,    N,      o,  N,     N,    N,   N,   N,     o,    Y,      N,     o,      o,     o,  {A, 11,  9, 0, 0, 0, 1, 0, 0, 0}},
    {"QOR84Q",        "QOR-84Q",             0x04D8, 0x2133, 32000,  o,    o,    Y,   0,     o,    N,   o,      o,    N,      o,  N,     N,    N,   N,   N,     o,    Y,      N,     o,      o,     o,  {A, 11,  9, 0, 0, 0, 1, 0, 0, 0}},
    {"HalVinZV8",     "HalVin ZV8",          0x04D8, 0x1005, 32000,  o,    o,    N,   0,     o,    N,   o,      Y,    o,      o,  N,     N,    N,   N,   N,     N,    Y,      N,     o,      o,     o,  {A, 11,  9, 0, 0, 0, 1, 0, 0, 0}},
    {"DavOn6Z",       "DavOn 6 Flora&Vista", 0x0416, 0x4208, 16000,  o,    o,    Y,   0,     o,    Y,   Y,      o,    N,      o,  N,     N,    N,   N,   N,     o,    Y,      N,     o,      o,     o,  {A, 23, 24, 0, 0, 0, 1, 0, 0, 0}},
    {"DavOn6Ble",     "DavOn 6 BLE",         0x0416, 0x3A01, 16000,  o,    o,    N,   0,     o,    Y,   Y,      o,    N,      Y,  N,     N,    N,   N,   Y,     o,    Y,      N,     o,      o,     o,  {A, 23, 24, 0, 0, 0, 1, 0, 0, 0}},
    {"Nerin41",       "Nerin-41",            0,      0,      32000,  o,    o,    N,   0,     o,    N,   Y,      Y,    N,      o,  N,     N,    N,   N,   Y,     o,    Y,      Y,     o,      o,     o,  {A, 11, 24, 0, 1, 0, 0, 0, 0, 0}},
    {"Nerin41U",      "Nerin-41U",           0,      0,      32000,  o,    o,    N,   0,     o,    N,   Y,      Y,    N,      o,  Y,     N,    N,   N,   Y,     o,    Y,      Y,     o,      o,     o,  {A, 11, 24, 0, 0, 0, 0, 0, 0, 0}},
    {"WExa47",        "Wexa47",              0,      0,      32000,  70,   -30,  N,   0,     o,    Y,   Y,      N,    N,      Y,  N,     N,    Y,   N,   Y,     o,    Y,      Y,     o,      o,     o,  {A, 23, 24, 0, 0, 0, 1, 0, 0, 0}},
    {"WExa47Q",       "Wexa47Q",             0,      0,      32000,  70,   -30,  Y,   0,     o,    Y,   Y,      N,    N,      Y,  N,     N,    Y,   N,   Y,     o,    Y,      Y,     o,      o,     o,  {A, 23, 24, 0, 0, 0, 1, 0, 0, 0}},
    {"Wexa47X",       "Wexa47X",             0,      0,      32000,  85,   -40,  N,   1,     o,    Y,   Y,      N,    N,      Y,  N,     N,    Y,   N,   Y,     o,    Y,      Y,     o,      o,     o,  {A, 23, 24, 0, 0, 0, 1, 0, 0, 0}},
    {"Wexa47XQ",      "Wexa47XQ",            0,      0,      32000,  85,   -40,  Y,   1,     o,    Y,   Y,      N,    N,      Y,  N,     N,    Y,   N,   Y,     o,    Y,      Y,     o,      o,     o,  {A, 23, 24, 0, 0, 0, 1, 0, 0, 0}},
    {"Wexa477",       "Wexa477",             0,      0,      32000,  o,    o,    N,   0,     o,    Y,   Y,      N,    N,      Y,  Y,     N,    Y,   N,   Y,     o,    Y,      Y,     o,      o,     o,  {A, 23, 24, 0, 0, 0, 1, 0, 0, 0}},
    {"Wexa477Q",      "Wexa477Q",            0,      0,      32000,  o,    o,    Y,   0,     o,    Y,   Y,      N,    N,      Y,  Y,     N,    Y,   N,   Y,     o,    Y,      Y,     o,      o,     o,  {A, 23, 24, 0, 0, 0, 1, 0, 0, 0}},
    {"Wexa477X",      "Wexa477X",            0,      0,      32000,  85,   -85,  N,   1,     o,    Y,   Y,      N,    N,      Y,  Y,     N,    Y,   N,   Y,     o,    Y,      Y,     o,      o,     o,  {A, 23, 24, 0, 0, 0, 1, 0, 0, 0}},
    {"Wexa477XQ",     "Wexa477XQ",           0,      0,      32000,  85,   -85,  Y,   1,     o,    Y,   Y,      N,    N,      Y,  Y,     N,    Y,   N,   Y,     o,    Y,      Y,     o,      o,     o,  {A, 23, 24, 0, 0, 0, 1, 0, 0, 0}},
    {"DavOn_3",       "DavOn 3",             0,      0,      16000,  o,    o,    N,   0,     N,    Y,   Y,      Y,    o,      o,  N,     N,    N,   N,   N,     Y,    Y,      N,     o,      o,     o,  {X, 23, 24, 0, 0, 0, 1, 0, 0, 0}},
    {"Wexa477XK",     "Wexa477XK",           0,      0,      32000,  200,  -200, N,   1,     o,    Y,   Y,      N,    N,      Y,  Y,     N,    Y,   N,   Y,     o,    Y,      N,     o,      o,     o,  {A, 23, 24, 0, 0, 0, 1, 0, 0, 0}},
    {"WExaD477",      "WexaD477",            0,      0,      32000,  85,   -45,  N,   0,     o,    Y,   Y,      N,    N,      Y,  Y,     N,    Y,   N,   Y,     o,    Y,      N,     o,      o,     o,  {A, 23, 24, 0, 0, 0, 1, 0, 0, 0}},
    {"WExaD477Q",     "WexaD477Q",           0,      0,      32000,  o,    o,    Y,   0,     o,    Y,   o,      N,    N,      Y,  Y,     N,    Y,   N,   Y,     o,    Y,      N,     o,      o,     o,  {A, 23, 24, 0, 0, 0, 1, 0, 0, 0}},
    {"WExaD477X",     "WExaD477X",           0,      0,      32000,  o,    o,    N,   1,     o,    Y,   o,      N,    N,      Y,  Y,     N,    Y,   N,   Y,     o,    Y,      N,     o,      o,     o,  {A, 23,  9, 0, 0, 0, 1, 0, 0, 0}},
    {"WExaD477XQ",    "WExaD477XQ",          0,      0,      32000,  o,    o,    Y,   1,     o,    Y,   o,      N,    N,      Y,  Y,     N,    Y,   N,   Y,     o,    Y,      N,     o,      o,     o,  {A, 23,  9, 0, 0, 0, 1, 0, 0, 0}},
    {"Wexa477XJ",     "Wexa477XJ",           0,      0,      32000,  200,  -200, N,   1,     o,    Y,   Y,      N,    N,      Y,  N,     N,    Y,   N,   Y,     o,    Y,      Y,     o,      o,     o,  {A, 23, 24, 0, 0, 0, 1, 0, 0, 0}},
    {"KIV_6Y",        "KIV-6.",              0,      0,      100000, o,    o,    Y,   1,     Y,    N,   o,      N,    N,      o,  N,     Y,    N,   N,   Y,     o,    N,      N,     o,      o,     o,  {A, 23, 24, 1, 0, 0, 0, 1, 0, 0}},
    {"Wexa477Mjx",    "Wexa477Mjx",          0,      0,      32000,  85,   -85,  N,   1,     o,    Y,   Y,      N,    N,      Y,  Y,     N,    Y,   N,   Y,     o,    Y,      Y,     o,      o,     o,  {A, 23, 24, 0, 0, 0, 1, 0, 0, 0}},
    {"DavOn3Wvx",     "DavOn 3WVX",          0,      0,      16000,  150,  -95,  N,   0,     N,    Y,   Y,      Y,    N,      o,  N,     N,    N,   N,   N,     o,    Y,      N,     o,      400,   -400,  {X, 23, 24, 0, 0, 1, 1, 0, 0, 0}},
    {"DavON6VQ",      "DavOn 6VQ",           0,      0,      16000,  o,    o,    Y,   0,     Y,    Y,   Y,      N,    N,      o,  N,     N,    N,   N,   Y,     o,    Y,      N,     o,      o,     o,  {A, 23, 24, 0, 0, 0, 1, 0, 0, 0}},
    {"DavON6VX",      "DavOn 6VX",           0,      0,      16000,  o,    o,    N,   0,     Y,    Y,   Y,      N,    N,      o,  N,     N,    N,   N,   Y,     o,    Y,      N,     o,      o,     o,  {A, 23, 24, 0, 0, 0, 1, 0, 0, 0}},
    {"DavOn6Wvx",     "DavOn 6WVX",          0,      0,      16000,  150,  -95,  N,   0,     N,    Y,   Y,      N,    N,      o,  N,     N,    N,   N,   Y,     o,    Y,      N,     o,      400,   -400,  {A, 23, 24, 0, 0, 0, 1, 0, 0, 0}},
    {"DavON6V",       "DavON6",              0,      0,      16000,  o,    o,    N,   0,     o,    N,   Y,      N,    N,      o,  N,     N,    N,   N,   Y,     Y,    Y,      N,     o,      o,     o,  {A, 23,  9, 0, 0, 0, 1, 0, 0, 0}},
    {"DavON6VQX",     "DavOn 6VQX",          0,      0,      16000,  85,   -40,  Y,   0,     Y,    Y,   Y,      N,    N,      o,  N,     N,    N,   N,   Y,     o,    Y,      N,     o,      o,     o,  {A, 23, 24, 0, 0, 0, 1, 0, 0, 0}},
    {"DavON6OVX",     "DavOn 6OVX",          0,      0,      16000,  150,  -196, N,   0,     N,    Y,   Y,      N,    N,      o,  N,     N,    N,   N,   Y,     o,    Y,      N,     o,      400,   -400,  {A, 23, 24, 0, 0, 0, 1, 0, 0, 0}},
    {"DavOn6Mjx",     "DavOn 6 MJX",         0,      0,      16000,  o,    o,    N,   0,     o,    Y,   Y,      o,    N,      Y,  N,     N,    N,   N,   Y,     o,    Y,      N,     o,      o,     o,  {A, 23, 24, 0, 0, 0, 1, 0, 0, 0}},
    {"Nerin84Q",      "Nerin-84Q",           0,      0,      32000,  o,    o,    Y,   0,     o,    N,   o,      o,    N,      o,  N,     Y,    N,   N,   Y,     o,    N,      N,     o,      o,     o,  {A, 11,  9, 0, 0, 0, 1, 0, 0, 0}},
    {"DavON4",        "DavOn 4 ",            0,      0,      32000,  o,    o,    N,   0,     o,    N,   Y,      N,    N,      o,  N,     N,    N,   N,   N,     Y,    Y,      N,     o,      o,     o,  {A, 23, 24, 0, 0, 0, 1, 0, 0, 0}},
    {"DavON4VQ",      "DavOn4 VQ",           0,      0,      32000,  o,    o,    Y,   0,     o,    N,   Y,      N,    N,      o,  N,     N,    N,   N,   N,     Y,    Y,      N,     o,      o,     o,  {A, 23, 24, 0, 0, 0, 1, 0, 0, 0}},
    {"DavON4D",       "DavOn4 Vyra",         0,      0,      32000,  o,    o,    N,   0,     o,    N,   Y,      N,    N,      o,  N,     N,    N,   N,   N,     Y,    Y,      N,     o,      o,     o,  {A, 23, 24, 0, 0, 0, 1, 0, 0, 0}},
    {"TinyUSB",       "TinyUSB",             0,      0,      10000,  o,    o,    N,   0,     o,    Y,   Y,      N,    N,      o,  N,     N,    N,   N,   N,     Y,    Y,      N,     o,      o,     o,  {X, 23, 24, 0, 0, 0, 1, 0, 0, 0}},
    {"Nerin_2V",      "Nerin-2V",            0,      0,      16000,  65,   -35,  Y,   o,     o,    o,   o,      o,    o,      o,  o,     N,    N,   o,   o,     o,    o,      o,     o,      o,     o,  {A, 23,  9, 0, 0, 0, 0, 0, 0, 0}},
};
// clang-format on

// The row of a class name; naming a model the table lacks does not compile.
consteval UsbModelTraits row(std::string_view className) {
    // Being consteval, every call is evaluated while compiling, so an initializer such as
    // row("Nerin44") becomes a constant in the class and no search over kRows runs at run time.
    return rowNamed(kRows, className);
}

}  // namespace usb_model_table

// The class of one model: its stored class name is the C++ name, its answers its table row.
#define QUILLMERE_USB_MODEL(Name)                                              \
    class Name final : public UsbModel<Name> {                                 \
      public:                                                                  \
        static constexpr UsbModelTraits kTraits = usb_model_table::row(#Name); \
    }

// Row ids 0x0416:0x3008, and the class heads the chain's array, so entryFor compares against it
// first; it shares vendor 0x0416 with DavOn6Z and DavOn6Ble, while every other row with ids uses
// 0x04D8.
QUILLMERE_USB_MODEL(Davon6Device);
// Chain entry at 0x04D8:0x0015. Every 0x04D8 row has start- and alarm-delay hour limits 11 and 9,
// and the three 0x0416 rows have 23 and 24.
QUILLMERE_USB_MODEL(Nerin94Device);
// Chain entry at 0x04D8:0x0033; the Nerin84Q row further down has vid and pid 0 and sits among the
// family-chosen rows, with the same rules cells as this one.
QUILLMERE_USB_MODEL(Nerin84);
// At 0x04D8:0x1014. The HalVin97Q row differs from this one only in pid 0x1114 and the hasHumidity
// cell, and QOR84 and QOR84Q pair up the same way at 0x2033 and 0x2133.
QUILLMERE_USB_MODEL(HalVin97);
QUILLMERE_USB_MODEL(HalVin97Q);
// Capacity 8000, the smallest deviceCapaticy in the table; pid 0xF5BB.
QUILLMERE_USB_MODEL(Nerin44);
QUILLMERE_USB_MODEL(Nerin88);
// Nerin46 and Nerin45 have adjacent pids 0x0012 and 0x0013, yet in the chain's array Series41
// comes between Nerin88 and Nerin46.
QUILLMERE_USB_MODEL(Nerin46);
QUILLMERE_USB_MODEL(Nerin45);
QUILLMERE_USB_MODEL(QOR84);
QUILLMERE_USB_MODEL(QOR84Q);
// At 0x04D8:0x1005, the last 0x04D8 row; after it the chain tries DavOn6Z, then ASeriesOfWexaUSB,
// then DavOn6Ble.
QUILLMERE_USB_MODEL(HalVinZV8);
QUILLMERE_USB_MODEL(DavOn6Z);
// At 0x0416:0x3A01, the last row with ids; every row after it has vid and pid 0.
QUILLMERE_USB_MODEL(DavOn6Ble);
// First of the rows with vid and pid 0. Nerin41 and Nerin41U differ in zhPdf (N against Y) and in
// the fixed-humidity-probe rule (1 against 0), and both have alarm-delay limit 24 instead of the 9
// of the 0x04D8 rows.
QUILLMERE_USB_MODEL(Nerin41);
QUILLMERE_USB_MODEL(Nerin41U);
// Range 70 to -30. WExa47Q, and likewise Wexa47XQ against Wexa47X, differ from their base rows
// only in the hasHumidity cell; the X pair widens the range to 85 and -40 and has probeType 1.
QUILLMERE_USB_MODEL(WExa47);
QUILLMERE_USB_MODEL(WExa47Q);
QUILLMERE_USB_MODEL(Wexa47X);
QUILLMERE_USB_MODEL(Wexa47XQ);
// Same pattern as the Wexa47 rows: Wexa477Q adds hasHumidity, and Wexa477X and Wexa477XQ span 85
// to -85 with probeType 1.
QUILLMERE_USB_MODEL(Wexa477);
QUILLMERE_USB_MODEL(Wexa477Q);
QUILLMERE_USB_MODEL(Wexa477X);
QUILLMERE_USB_MODEL(Wexa477XQ);
// Its quick-reset cell is X, a value only DavOn3Wvx and TinyUSB share; pSet is N.
QUILLMERE_USB_MODEL(DavOn_3);
// Range 200 to -200, as in Wexa477XJ; the two rows differ in zhPdf (Y against N) and rmRec (N
// against Y).
QUILLMERE_USB_MODEL(Wexa477XK);
QUILLMERE_USB_MODEL(WExaD477);
// Unlike WExaD477 above it, this row leaves tempMax, tempMin and shadow at o. The X pair after it
// has an alarm-delay limit of 9 rather than 24.
QUILLMERE_USB_MODEL(WExaD477Q);
QUILLMERE_USB_MODEL(WExaD477X);
QUILLMERE_USB_MODEL(WExaD477XQ);
QUILLMERE_USB_MODEL(Wexa477XJ);
// Capacity 100000, the largest in the table. It is the only row whose rules set extended
// information and the firmware 1.3 statistics layout, and its record-count rule is 0.
QUILLMERE_USB_MODEL(KIV_6Y);
QUILLMERE_USB_MODEL(Wexa477Mjx);
// Range 150 to -95 with alarmNoMax 400 and alarmNoMin -400. It is the only row with the
// external-probe rule set; DavOn6Wvx shares the range and alarm cells but not that rule.
QUILLMERE_USB_MODEL(DavOn3Wvx);
QUILLMERE_USB_MODEL(DavON6VQ);
QUILLMERE_USB_MODEL(DavON6VX);
QUILLMERE_USB_MODEL(DavOn6Wvx);
QUILLMERE_USB_MODEL(DavON6V);
QUILLMERE_USB_MODEL(DavON6VQX);
// tempMax 150 and tempMin -196, with the same 400 and -400 alarm cells as the WVX rows.
QUILLMERE_USB_MODEL(DavON6OVX);
QUILLMERE_USB_MODEL(DavOn6Mjx);
QUILLMERE_USB_MODEL(Nerin84Q);
// The DavON4D row equals this one apart from deviceName; DavON4VQ differs from both only in its
// hasHumidity cell (Y).
QUILLMERE_USB_MODEL(DavON4);
QUILLMERE_USB_MODEL(DavON4VQ);
QUILLMERE_USB_MODEL(DavON4D);
// Capacity 10000, with quick-reset cell X as in DavOn_3 and DavOn3Wvx.
QUILLMERE_USB_MODEL(TinyUSB);
// The last row: range 65 to -35 and most flag cells o, including probeType, which every other row
// sets to 0 or 1.
QUILLMERE_USB_MODEL(Nerin_2V);

#undef QUILLMERE_USB_MODEL
