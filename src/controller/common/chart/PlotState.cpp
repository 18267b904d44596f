/*
 * Selects, per logger, the dated readings inside a time range as row numbers into that logger's
 * shared reading store. The same pass derives the time-axis origin, the time-order and
 * missing-value flags, the both-values humidity offset, and the first logger's tags in range.
 * filterData and cancelFilter both go through keep, which rebuilds every per-logger vector at
 * deviceList's size; the accessors answer defaults for positions beyond those vectors. The file
 * also maps a configuration's unit code to its text, and a unit text to a tick sign.
 */
#include "controller/common/chart/PlotState.h"

#include <limits>

#include "controller/common/chart/PlotValue.h"
#include "devices/Device.h"
#include "devices/DeviceConfig.h"
#include "devices/DeviceDict.h"
#include "devices/ShownValues.h"

namespace {

// Returned by reference for an index past the kept lists, so callers always get a list, empty in
// that case.
const PlotState::Records kNoRecords;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// An absent or invalid date both give whenAbsent.
int64_t msecs(const std::optional<QDateTime>& date, int64_t whenAbsent) {
    return date && date->isValid() ? date->toMSecsSinceEpoch() : whenAbsent;
}

}  // namespace

PlotState::Records::Records(ReadingStorePtr store, std::vector<uint32_t> rows)
    : store_(std::move(store)), rows_(std::move(rows)) {
    // Increasing rows as many as the store has are all of them.
    if (store_ && rows_.size() == store_->size()) {
        whole_ = true;
        rows_ = {};
    }
}

// A null record becomes an empty ReadingRow, so positions stay one to one with the input list.
PlotState::Records::Records(const std::vector<DeviceDataRecordPtr>& records) : whole_(true) {
    ReadingStore store;
    store.reserve(records.size());
    for (const DeviceDataRecordPtr& record : records)
        store.push_back(record ? ReadingRow::fromRecord(*record) : ReadingRow());
    store_ = std::make_shared<const ReadingStore>(std::move(store));
}

const PlotState::Records& PlotState::kept(size_t index) const {
    return index < kept_.size() ? kept_[index] : kNoRecords;
}

bool PlotState::inTimeOrder(size_t index) const {
    // Unknown positions count as in order and lacking nothing.
    return index >= inTimeOrder_.size() || inTimeOrder_[index];
}

bool PlotState::lacksTemperature(size_t index) const {
    return index < lacksTemperature_.size() && lacksTemperature_[index];
}

bool PlotState::lacksHumidity(size_t index) const {
    return index < lacksHumidity_.size() && lacksHumidity_[index];
}

void PlotState::keep(int64_t lower, int64_t upper, const QDateTime& now, double* sumTemp,
                     double* sumHumi) {
    // The origin stays at now only when no logger keeps any reading.
    minDate = now;
    int64_t minMs = now.toMSecsSinceEpoch();
    bool anyKept = false;
    // Each vector is reset to deviceList's size, so entries from an earlier, longer list never
    // remain; a null logger keeps the defaults.
    kept_.assign(deviceList.size(), {});
    inTimeOrder_.assign(deviceList.size(), true);
    lacksTemperature_.assign(deviceList.size(), false);
    lacksHumidity_.assign(deviceList.size(), false);
    for (size_t d = 0; d < deviceList.size(); ++d) {
        if (!deviceList[d]) continue;
        // One pass over the logger's store; the kept readings are its rows, not copies, and the
        // series read their values straight from them.
        const ReadingStorePtr store = deviceList[d]->readings();
        const ReadingStore& all = *store;
        const ShownValues shown = ShownValues::of(*deviceList[d]);
        std::vector<uint32_t> rows;
        rows.reserve(all.size());
        bool noTemp = false;
        bool noHumi = false;
        bool inOrder = true;
        int64_t previous = 0;
        int64_t first = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            const ReadingRow& r = all[i];
            const auto t = shown.measured(ShownValues::Channel::First, r);
            const auto h = shown.measured(ShownValues::Channel::Second, r);
            // Checked before the date and range tests, so these flags cover the whole store, not
            // only the kept rows.
            noTemp = noTemp || !t;
            noHumi = noHumi || !h;
            if (!r.hasDate()) continue;
            const int64_t when = r.utcMsecs();
            // Both bounds are inclusive.
            if (when < lower || when > upper) continue;
            if (rows.empty()) {
                first = when;
            } else if (when < previous) {
                inOrder = false;
            }
            previous = when;
            // The humidity sum is written whenever the temperature sum is given, so the two
            // pointers must be given together.
            if (sumTemp) {
                *sumTemp += t.value_or(0.0f);
                *sumHumi += h.value_or(0.0f);
            }
            // Rows are pushed in increasing order, which the Records constructor requires.
            rows.push_back(uint32_t(i));
        }
        const bool anyHere = !rows.empty();
        kept_[d] = Records(store, std::move(rows));
        inTimeOrder_[d] = inOrder;
        lacksTemperature_[d] = noTemp;
        lacksHumidity_[d] = noHumi;
        // The origin is the data's own start, also when a logger's clock ran ahead of now.
        if (anyHere && (!anyKept || first < minMs)) {
            anyKept = true;
            minMs = first;
            minDate = *kept_[d].front().date();
        }
    }

    // Only the first logger's tags are taken, with the same inclusive bounds; tags without a valid
    // date are skipped.
    filterTagData.clear();
    if (!deviceList.empty() && deviceList.front()) {
        for (const DeviceDataRecordPtr& tag : deviceList.front()->TagRecordList()) {
            if (!tag || !tag->date || !tag->date->isValid()) continue;
            const int64_t when = tag->date->toMSecsSinceEpoch();
            if (when >= lower && when <= upper) filterTagData.push_back(tag);
        }
    }
}

void PlotState::filterData(std::optional<QDateTime> start, std::optional<QDateTime> end,
                           const QDateTime& now) {
    startTime = std::move(start);
    endTime = std::move(end);
    // An absent bound does not limit: a logger whose clock ran decades ahead still shows.
    const int64_t lower = msecs(startTime, std::numeric_limits<int64_t>::min());
    const int64_t upper = msecs(endTime, std::numeric_limits<int64_t>::max());
    double sumTemp = 0.0;
    double sumHumi = 0.0;
    keep(lower, upper, now, &sumTemp, &sumHumi);

    // Reset first, so any other mode or logger count leaves the offset at 0.
    tempHumiDiff = 0.0f;
    // The both-values mode exists with one logger only, so the means are that logger's.
    if (mode == PlotMode::TemperatureAndHumidity && deviceList.size() == 1 && !kept_[0].empty()) {
        const double count = double(kept_[0].size());
        // The offset is the mean humidity minus the mean temperature, plus 5: means of 20 and 60
        // give 45.
        tempHumiDiff = float(sumHumi / count - sumTemp / count + 5.0);
    }
}

bool PlotState::cancelFilter(bool flag, const QDateTime& now) {
    if (cancelSwitchesToBothValues(deviceList, flag)) mode = PlotMode::TemperatureAndHumidity;
    // With the flag set this never returns early, so a mode switch always reports a change.
    if (!startTime && !endTime && !flag) return false;
    startTime.reset();
    endTime.reset();
    // Null sums leave tempHumiDiff untouched.
    keep(std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), now, nullptr,
         nullptr);
    return true;
}

bool PlotState::cancelSwitchesToBothValues(const DeviceList& deviceList, bool flag) {
    return flag && deviceList.size() == 1 && deviceList.front() &&
           deviceList.front()->hasHumidity();
}

QString PlotState::unitText(const DeviceConfig& config) {
    // A missing TempUnits counts as 0.
    const int units = config.TempUnits.value_or(0);
    const DeviceDict& dict = DeviceDict::sharedInstance();
    return units > 1 ? dict.getComTempUnits(units) : dict.getTempUnits(units);
}

QString PlotState::tickUnit(const QString& unitText) {
    // Fahrenheit is tested first; U+2109 and U+2103 are the single-character Fahrenheit and
    // Celsius signs.
    if (unitText.contains(QChar(0x2109)) || unitText.contains(QStringLiteral("°F")))
        return QStringLiteral(" °F");
    if (unitText.contains(QChar(0x2103)) || unitText.contains(QStringLiteral("°C")))
        return QStringLiteral(" °C");
    // Only an exact "%" maps here; any longer text is returned as it is.
    if (unitText == QLatin1String("%")) return QStringLiteral(" %");
    return unitText;
}
