#pragma once

#include <QString>
#include <QStringList>

#include "controller/common/configuration/ConfigurationScreen.h"

class DeviceConfig;

// Keeps a configuration save to what the user changed. A screen encodes its controls twice: as
// the user left them (`edited`) and as they were shown right after the logger's configuration was
// loaded (`shown`). A field whose two encodings agree was not touched by the user, directly or
// through a control it depends on, so `target` keeps the value the logger sent; every field whose
// encodings differ takes the edited value. Codes a control cannot show, fields no control shows
// and values a control can only show rounded therefore go back to the logger unchanged.
//
// Settings that only mean something together are merged together:
// - the temperature unit with every temperature in it (the limits and the temperature
//   calibration). The result is in the unit the user chose when the user changed it, else in the
//   unit `target` holds. A temperature the user changed (compared with the shown one as a
//   temperature, to the tenth) is converted from the edited unit into that unit; an untouched one
//   is `target`'s own value converted into it. Converted values are rounded to tenths; a limit
//   switched off (at or beyond the alarm-off limit) is never converted. A unit code that is
//   neither unit of the kind converts nothing: the fields are then merged one by one.
// - on a USB logger, the start mode, delay, scheduled time and zone (StartSchedule).
namespace ConfigEdits {

// The limits a USB model lets the user type, whole degrees Celsius.
struct TemperatureRange {
    int min = -45;
    int max = 95;
};

struct Outcome {
    // Each temperature written in another unit or value than the screen had it at the save
    // because it was converted: "label old→new", translated.
    QStringList converted;
    // Not empty when the conversion took a temperature outside what may be typed for it (one
    // already outside in its own unit is converted as it is): the translated reason, naming the
    // setting. Nothing may then be written.
    QString refusal;
};

// `kind` selects the unit codes (USB 0 °C / 1 °F, serial 0x31 °C / 0x13 °F) and the typed
// ranges (USB: `usbRange` and a calibration of ±5 ℃ / ±10 ℉; serial: the screen's own ranges).
// `target` always receives the merge, refused or not. The screens' own encoding for a write
// merges too and drops the outcome: the save merges again over what the logger holds at that
// moment, and refuses or reports there.
[[nodiscard]] Outcome keepUnedited(DeviceConfig& target, const DeviceConfig& edited,
                                   const DeviceConfig& shown, ConfigurationScreen::Kind kind,
                                   TemperatureRange usbRange = {});

}  // namespace ConfigEdits
