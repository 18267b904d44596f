#pragma once

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

#include "controller/com/ComConfigForm.h"
#include "devices/DictEntry.h"

// The rules of the serial logger's configuration screen that do not need a widget: option lists
// of its own, number readings of its text fields, what depends on the chosen values, and the
// checks run before a save.
namespace ComConfigRules {

// ---- option lists the screen builds itself (the others come from DeviceProperty.plist) ----
QList<DictEntry> intervalHourOptions();    // "0".."23"
QList<DictEntry> intervalMinuteOptions();  // "0".."59"
QList<DictEntry> intervalSecondOptions();  // "0", "10" .. "50"
// "0.0" to "6.0" hours in half-hour steps; the tag is the logger's code (hours << 4) | half.
QList<DictEntry> startDelayOptions();

// ---- readings of text fields ----
// The leading number of the text (leading blanks skipped), 0 when it does not start with one.
float floatValue(const QString& text);
// The leading whole number of the text ("12.7" is 12), 0 when none; saturates at the int range.
int intValue(const QString& text);
// YES when the text is not empty and made of digits, points and minus signs only. Where the
// points and signs stand is not checked: a text passing here is read with floatValue.
bool checkIsNum(const QString& text);

// ---- derived values ----
int intervalSeconds(int hours, int minutes, int seconds);
// "%ldD %ldH %ldM %dS".
QString formatTime(int64_t seconds);
// How long a logger of that capacity records at that interval: (capacity - 1) intervals.
QString deviceCycle(int intervalSeconds, int32_t deviceCapaticy);
// The shortened-interval selector below one minute: disabled and set to "off" (0x31).
inline constexpr int kIntervalShortForced = 0x31;
bool intervalShortEnabled(int intervalSeconds);
// The alarm-interval selector is usable when the logger has the additional block and an alarm
// tone is on.
bool alarmIntervalEnabled(const ComLoggerCapabilities& logger, int alarmTone);
// Sensor types 21 and 23 put a second temperature into the humidity fields.
bool isSecondTemperature(int sensorType);

// Untranslated captions of the three second-channel fields and the sensor picture's name.
struct SensorCaptions {
    const char* humiMaxLabel;
    const char* humiMinLabel;
    const char* humiCapLabel;
    const char* image;  // "sensor1" or "sensor2"
};
SensorCaptions sensorCaptions(int sensorType);

// ---- checks before a save ----
// One refused value: the untranslated text, and the untranslated name that fills its "%@".
struct Problem {
    QString format;
    std::optional<QString> name;
    // The text shown: the format and the name translated, the name put into the format.
    QString text() const;
    friend bool operator==(const Problem&, const Problem&) = default;
};

// The first refused value of the form, in the screen's fixed order, or none when all pass.
// `hasHumidity` is the logger's. With `shown` (the values as loaded from the logger) only what
// the user changed is checked: a value the logger already holds never blocks a save.
std::optional<Problem> checkConfig(const ComConfigForm& form, bool hasHumidity,
                                   const std::optional<ComConfigForm>& shown = std::nullopt);
// The unit selector changed from `previousUnit` to form.tempUnit (0x13 Fahrenheit, 0x31
// Celsius): the first temperature's limits and its calibration (an offset) are converted, to the
// tenth, so they keep meaning the same temperatures. Texts that are not numbers stay.
// With `origin` (the form as loaded), a value the user has not touched is converted from its
// loaded text, so switching back to the loaded unit gives that text again.
void changeTempUnit(ComConfigForm& form, int previousUnit, const ComConfigForm* origin = nullptr);
// One temperature channel: limits and calibration fields. Sensor type 23 gives the first
// temperature the wide range; the unit is Celsius when `tempUnit` is 0x31.
// Which of a channel's three values the user changed: only those are checked (the order of the
// two limits when either changed).
struct Changed {
    bool upper = true;
    bool lower = true;
    bool calibration = true;
};
std::optional<Problem> checkTemp(const QString& upper, const QString& lower,
                                 const QString& calibration, bool isTemp2, int tempUnit,
                                 int sensorType, Changed changed = {});
std::optional<Problem> checkHumi(const QString& upper, const QString& lower,
                                 const QString& calibration, Changed changed = {});

}  // namespace ComConfigRules
