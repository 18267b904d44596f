#pragma once

#include <QString>
#include <cmath>
#include <cstdio>
#include <optional>

#include "devices/DeviceDataRecord.h"
#include "devices/ReadingRow.h"

// The values the chart and the record tables read from one reading.
namespace PlotValue {

// A reading of -100.0 (as printed with one decimal) is what a logger stores for a disconnected
// probe; the tables print it as "NC".
inline bool isDisconnectedProbe(float value) {
    return std::fabs(double(value) + 100.0) < 0.05;
}

// The measured value, or none when the reading has none, it is not a number, or it is the
// disconnected-probe mark: the chart draws a gap there instead of a plunge to -100.
inline std::optional<float> measured(const std::optional<float>& value) {
    if (!value || std::isnan(*value) || isDisconnectedProbe(*value)) return std::nullopt;
    return value;
}

// A value printed with one decimal as C's "%0.1f" prints it (an exact tie such as 21.25 rounds to
// even: "21.2").
inline QString oneDecimal(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%0.1f", value);
    return QString::fromLatin1(text);
}

inline std::optional<float> temperature(const DeviceDataRecord& r) {
    return measured(r.Temperature);
}
inline std::optional<float> humidity(const DeviceDataRecord& r) {
    return measured(r.Humidity);
}
inline std::optional<float> temperature(const ReadingRow& r) {
    return measured(r.temperature());
}
inline std::optional<float> humidity(const ReadingRow& r) {
    return measured(r.humidity());
}

}  // namespace PlotValue
