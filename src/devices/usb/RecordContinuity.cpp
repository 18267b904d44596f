#include "devices/usb/RecordContinuity.h"

#include <vector>

namespace {

// Days from 1 January 2000 to the given civil date (proleptic Gregorian).
int64_t daysSince2000(int year, int month, int day) {
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int mp = (month + 9) % 12;
    const int doy = (153 * mp + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<int64_t>(era) * 146097 + doe - 730425;  // 730425: 2000-01-01
}

bool leap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysIn(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap(year) ? 29 : kDays[month - 1];
}

struct Step {
    int64_t gap;      // readings from the one before (1 for neighbours)
    int64_t seconds;  // time from the one before
    bool fromStart;   // from the statistics' first-reading time
};

}  // namespace

RecordContinuity::RecordContinuity(int intervalSeconds, std::optional<int64_t> start)
    : interval_(intervalSeconds), last_(start) {}

std::optional<int64_t> RecordContinuity::clockSeconds(
    std::span<const uint8_t, kRecordSize> record) {
    const int second = record[1] >> 2;
    const int year = 2000 + (record[2] & 0x7F);
    const int month = ((record[3] & 0x07) << 1) | (record[2] >> 7);
    const int day = record[3] >> 3;
    const int hour = record[4] & 0x1F;
    const int minute = record[6] & 0x3F;
    return clockSeconds(year, month, day, hour, minute, second);
}

std::optional<int64_t> RecordContinuity::clockSeconds(int year, int month, int day, int hour,
                                                      int minute, int second) {
    if (month < 1 || month > 12 || day < 1 || day > daysIn(year, month)) return std::nullopt;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    return daysSince2000(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

bool RecordContinuity::continues(std::span<const uint8_t> records) const {
    const std::size_t count = records.size() / kRecordSize;
    std::vector<Step> steps;
    std::optional<int64_t> last = last_;
    int64_t since = since_;
    bool fromStart = atStart_ && last_.has_value();
    std::size_t decoded = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto at = clockSeconds(records.subspan(i * kRecordSize).first<kRecordSize>());
        if (!at) {
            ++since;
            continue;
        }
        ++decoded;
        if (last) steps.push_back(Step{fromStart ? since : since + 1, *at - *last, fromStart});
        last = at;
        since = 0;
        fromStart = false;
    }
    // A lone reading with nothing before it to follow proves nothing either.
    if (decoded == 0 || steps.empty()) return false;
    // Time goes forward: the first reading may fall on the recording's start itself.
    for (const Step& step : steps) {
        if (step.seconds < 0 || (step.seconds == 0 && !step.fromStart)) return false;
    }
    const auto regular = [](const Step& step, int64_t unit) {
        if (step.fromStart) return step.seconds == unit * step.gap || step.seconds == unit;
        return step.seconds == unit * step.gap;
    };
    // By the interval, with one irregular step inside a chunk long enough to show it.
    if (interval_ > 0) {
        int irregular = 0;
        bool intoChunkRegular = true;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            if (regular(steps[i], interval_)) continue;
            ++irregular;
            // The step into the chunk ties it to the series: it must hold.
            if (i == 0 && last_.has_value()) intoChunkRegular = false;
        }
        if (intoChunkRegular && (irregular == 0 || (irregular == 1 && decoded >= 4))) return true;
    }
    // By one common step throughout, the step into the chunk included.
    if (decoded >= 4) {
        std::optional<int64_t> unit;
        for (const Step& step : steps) {
            if (step.fromStart) continue;
            if (step.seconds % step.gap != 0) return false;
            const int64_t each = step.seconds / step.gap;
            if (unit && *unit != each) return false;
            unit = each;
        }
        if (!unit || *unit <= 0) return false;
        for (const Step& step : steps) {
            if (!regular(step, *unit)) return false;
        }
        return true;
    }
    return false;
}

void RecordContinuity::take(std::span<const uint8_t> records) {
    const std::size_t count = records.size() / kRecordSize;
    for (std::size_t i = 0; i < count; ++i) {
        const auto at = clockSeconds(records.subspan(i * kRecordSize).first<kRecordSize>());
        if (!at) {
            ++since_;
            continue;
        }
        last_ = at;
        since_ = 0;
        atStart_ = false;
    }
}
