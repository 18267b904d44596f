#include "devices/StatisticsCalculator.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "base/NumberHelper.h"
#include "devices/DeviceConfig.h"
#include "devices/DeviceDataRecord.h"
#include "devices/DeviceStatistics.h"
#include "devices/ReadingStore.h"
#include "devices/ShownValues.h"

namespace {

// Absolute zero as the loggers' firmware counts it; reports must agree with the logger's own
// mean kinetic temperature, so 273.1 rather than 273.15.
constexpr double kZeroCelsius = 273.1;
// Activation energy over the gas constant, in kelvin.
constexpr double kActivation = 10000.0;
constexpr double kMktUpperBound = 3000.0;
constexpr double kMktLowerBound = -2000.0;
constexpr std::size_t kNoRow = static_cast<std::size_t>(-1);

int alarmOffLimit(const DeviceStatistics& statistics) {
    const uint64_t v = statistics.config ? statistics.config->protolVer : 0;
    return (v >= 1 && v <= 3) ? 400 : 300;
}

// A limit at or beyond the alarm-off value is a switched-off alarm, not a threshold.
bool isLimitOn(float limit, int offLimit) {
    const int32_t whole = NumberHelper::intValue(limit);
    return whole < offLimit && whole > -offLimit;
}

// Instant of a reading as milliseconds since 1970; a reading without a date counts as 1970.
int64_t epochMs(const ReadingRow& reading) {
    return reading.hasDate() ? reading.utcMsecs() : 0;
}

// The earliest of the readings offered; kNoRow stands for "no reading yet".
void offer(std::size_t& candidate, std::size_t row, const ReadingStore& readings) {
    if (candidate == kNoRow || epochMs(readings[row]) < epochMs(readings[candidate]))
        candidate = row;
}

// exp(-E / T) of one reading, T in kelvin.
double kineticTerm(float reading, bool isFahrenheit) {
    double celsius = static_cast<double>(reading);
    if (isFahrenheit) celsius = (celsius - 32.0) / 1.8;
    return std::exp(-kActivation / (celsius + kZeroCelsius));
}

// The exponential dominates the cost of a download's statistics, yet a logger measures in
// tenths, so a million readings hold a few hundred distinct values. Each term is remembered in
// a slot chosen by the value's tenths; a slot answers only for the exact value it was computed
// from, so the sum is bit for bit the one computed without the cache.
class KineticTerms {
  public:
    explicit KineticTerms(bool isFahrenheit) : isFahrenheit_(isFahrenheit) {}

    double operator()(float reading) {
        // Readings change slowly: most are the value of the one before.
        if (reading == last_) return lastTerm_;
        last_ = reading;
        lastTerm_ = lookUp(reading);
        return lastTerm_;
    }

  private:
    double lookUp(float reading) {
        const float scaled = reading * 10.0f;
        if (!(scaled > -kRange && scaled < kRange)) return kineticTerm(reading, isFahrenheit_);
        // Truncation picks the slot; the exact value is checked below. An empty slot holds NaN,
        // which equals nothing.
        Slot& slot = slots_[static_cast<std::size_t>(static_cast<int>(scaled) + kRange)];
        if (slot.reading != reading) {
            slot.reading = reading;
            slot.term = kineticTerm(reading, isFahrenheit_);
        }
        return slot.term;
    }

    static constexpr int kRange = 4000;  // tenths either side of 0
    struct Slot {
        float reading = std::numeric_limits<float>::quiet_NaN();
        double term = 0.0;
    };
    bool isFahrenheit_;
    float last_ = std::numeric_limits<float>::quiet_NaN();
    double lastTerm_ = 0.0;
    std::vector<Slot> slots_ = std::vector<Slot>(2 * kRange);
};

float meanKineticTemperature(double accumulator, int count, bool isFahrenheit) {
    const double mean = accumulator / count;
    const double x = -std::log(mean);
    double mkt = kActivation / x - kZeroCelsius;
    if (isFahrenheit) mkt = mkt * 1.8 + 32.0;
    mkt = std::round(mkt);  // halves away from zero
    if (mkt >= kMktUpperBound || mkt <= kMktLowerBound) mkt = 0.0;
    return static_cast<float>(mkt);
}

// The first crossing of one limit: marked once, on the receiver's zone fields, while the zone's
// first time is absent. A reading without a date leaves the first time absent, so a later
// crossing marks the zone again.
struct FirstCrossing {
    std::optional<QDateTime>& startTime;
    std::optional<int>& state;
    std::size_t& candidate;
    bool open = !startTime.has_value();

    void mark(std::size_t row, const ReadingStore& readings) {
        startTime = readings[row].date();
        state = 1;
        offer(candidate, row, readings);
        open = !startTime.has_value();
    }
};

}  // namespace

void StatisticsCalculator::fromData(DeviceStatistics& statistics,
                                    const std::vector<std::shared_ptr<DeviceDataRecord>>& readings,
                                    bool onlyAlarm, float tempH, float tempL, float humiH,
                                    float humiL, bool isFahrenheit, bool secondIsTemperature) {
    ReadingStore store;
    std::vector<std::size_t> origin;  // the list index of each row
    store.reserve(readings.size());
    origin.reserve(readings.size());
    for (std::size_t i = 0; i < readings.size(); ++i) {
        if (!readings[i]) continue;
        store.push_back(ReadingRow::fromRecord(*readings[i]));
        origin.push_back(i);
    }
    const AlarmRows rows = fromData(statistics, store, onlyAlarm, tempH, tempL, humiH, humiL,
                                    isFahrenheit, secondIsTemperature);
    // The alarm readings are the list's own objects.
    if (rows.temp) statistics.tempAlarmRecord = readings[origin[*rows.temp]];
    if (rows.humi) statistics.humiAlarmRecord = readings[origin[*rows.humi]];
}

StatisticsCalculator::AlarmRows StatisticsCalculator::fromData(
    DeviceStatistics& statistics, const ReadingStore& readings, bool onlyAlarm, float tempH,
    float tempL, float humiH, float humiL, bool isFahrenheit, bool secondIsTemperature) {
    const int offLimit = alarmOffLimit(statistics);
    // A value is valid when its integer part is below L. For a float and an integer L that is
    // the same as "not >= L"; written so, NaN stays valid as its integer part (0) is.
    const auto limitL = static_cast<float>(offLimit);
    // Nor is a value below absolute zero measured: it is the negative probe-fault mark. Nor is
    // the disconnected-probe mark: the sheets show it as "NC", never as a measurement.
    const float absoluteZero = isFahrenheit ? -459.67f : -273.15f;
    const auto measured = [&](float v, bool temperature) {
        return !(v >= limitL) && !(v < absoluteZero) &&
               !(temperature && ShownValues::isNotConnectedMark(v));
    };
    // A switched-off limit is one no value is strictly beyond.
    constexpr float kInf = std::numeric_limits<float>::infinity();
    auto limit = [offLimit](float value, float off) {
        return isLimitOn(value, offLimit) ? value : off;
    };
    const float tempAboveLimit = limit(tempH, kInf);
    const float tempBelowLimit = limit(tempL, -kInf);
    const float humiAboveLimit = limit(humiH, kInf);
    const float humiBelowLimit = limit(humiL, -kInf);

    // Plain scalars throughout: this loop is the whole cost of the call, and the compiler keeps
    // scalars in registers where it would keep a structure in memory.
    float tempMax = -100000.0f;
    float tempMin = 100000.0f;
    float tempSum = 0.0f;
    int tempValid = 0;
    // A second temperature probe reports through the humidity fields and can stay below zero:
    // the humidity maximum starts as low as the temperature maximum.
    float humiMax = -100000.0f;
    float humiMin = 100000.0f;
    float humiSum = 0.0f;
    int humiValid = 0;
    int tempCountAbove = 0, tempCountBelow = 0, humiCountAbove = 0, humiCountBelow = 0;
    double kineticSum = 0.0;
    KineticTerms kinetic(isFahrenheit);
    std::size_t tempCandidate = kNoRow;
    std::size_t humiCandidate = kNoRow;
    FirstCrossing tempAbove{statistics.TH1StartTime, statistics.TH1State, tempCandidate};
    FirstCrossing tempBelow{statistics.TL1StartTime, statistics.TL1State, tempCandidate};
    FirstCrossing humiAbove{statistics.HHStartTime, statistics.HHState, humiCandidate};
    FirstCrossing humiBelow{statistics.HLStartTime, statistics.HLState, humiCandidate};

    const std::size_t total = readings.size();
    for (std::size_t i = 0; i < total; ++i) {
        const ReadingRow& reading = readings[i];

        // Each present value is counted against the limits; a measured one (below L) also
        // enters the extremes, the sums, the first crossings and, for temperature, the
        // kinetic sum.
        if (reading.hasTemperature()) {
            const float t = reading.temperatureValue;
            tempCountAbove += t > tempAboveLimit;
            tempCountBelow += t < tempBelowLimit;
            if (measured(t, true)) {
                ++tempValid;
                if (!onlyAlarm) {
                    tempMax = t > tempMax ? t : tempMax;
                    tempMin = t < tempMin ? t : tempMin;
                    tempSum += t;
                }
                if (tempAbove.open && t > tempAboveLimit) tempAbove.mark(i, readings);
                if (tempBelow.open && t < tempBelowLimit) tempBelow.mark(i, readings);
                kineticSum += kinetic(t);
            }
        }
        if (reading.hasHumidity()) {
            const float h = reading.humidityValue;
            humiCountAbove += h > humiAboveLimit;
            humiCountBelow += h < humiBelowLimit;
            if (measured(h, secondIsTemperature)) {
                ++humiValid;
                if (!onlyAlarm) {
                    humiMax = h > humiMax ? h : humiMax;
                    humiMin = h < humiMin ? h : humiMin;
                    humiSum += h;
                }
                if (humiAbove.open && h > humiAboveLimit) humiAbove.mark(i, readings);
                if (humiBelow.open && h < humiBelowLimit) humiBelow.mark(i, readings);
            }
        }
    }

    // Every valid temperature is in the kinetic sum, also with onlyAlarm.
    statistics.MeanKineticTemp =
        tempValid > 0 ? meanKineticTemperature(kineticSum, tempValid, isFahrenheit) : kNoValue;
    AlarmRows rows;
    if (tempCandidate != kNoRow) {
        statistics.tempAlarmRecord = readings.record(tempCandidate);
        rows.temp = tempCandidate;
    }
    if (humiCandidate != kNoRow) {
        // One reading beyond both limits is one object, as in the list.
        statistics.humiAlarmRecord = humiCandidate == tempCandidate
                                         ? statistics.tempAlarmRecord
                                         : readings.record(humiCandidate);
        rows.humi = humiCandidate;
    }
    statistics.TH1Count = tempCountAbove;
    statistics.TL1Count = tempCountBelow;
    statistics.HHCount = humiCountAbove;
    statistics.HLCount = humiCountBelow;

    if (!onlyAlarm) {
        const bool anyTemp = tempValid > 0;
        statistics.MaxTemp = anyTemp ? tempMax : kNoValue;
        statistics.MinTemp = anyTemp ? tempMin : kNoValue;
        statistics.AvgTemp = anyTemp ? tempSum / static_cast<float>(tempValid) : kNoValue;
        const bool anyHumi = humiValid > 0;
        statistics.MaxHumi = anyHumi ? humiMax : kNoValue;
        statistics.MinHumi = anyHumi ? humiMin : kNoValue;
        statistics.AvgHumi = anyHumi ? humiSum / static_cast<float>(humiValid) : kNoValue;
    }
    return rows;
}
