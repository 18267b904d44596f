/*
 * Turns the chart's state into the plain PlotSeries the plot draws, plus lookups the chart needs
 * around them. getPlotLine walks each logger's kept readings once per shown channel. PointSink
 * builds the line and its high and low alarm runs, bridgeList feeds dashed bridges over readings
 * without the value, and one logger also gets a series of tag marks. Buffers hands each series the
 * point storage of its namesake from the previous build. fitRanges derives axis ranges from the
 * finished series, and nearestReading maps a moment to a kept reading.
 */
#include "controller/common/chart/PlotSeriesBuilder.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/NumberHelper.h"
#include "base/StringHelper.h"
#include "controller/common/chart/LabelFormatter.h"
#include "controller/common/chart/PlotValue.h"
#include "devices/Device.h"
#include "devices/DeviceConfig.h"
#include "devices/ShownValues.h"
#include "until/reports/SummaryFormat.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

ShownValues::Channel channelOf(bool isTemp) {
    return isTemp ? ShownValues::Channel::First : ShownValues::Channel::Second;
}

// A reading's measured value: none for "NC" and "故障", where the chart draws a gap.
std::optional<float> valueOf(const ShownValues& shown, const ReadingRow& r, bool isTemp) {
    return shown.measured(channelOf(isTemp), r);
}

// Collects the points of one scatter series. Consecutive gaps collapse into one NaN point and a
// leading gap is dropped, so a sparse overlay over 100,000 readings stays small.
class PointSink {
  public:
    explicit PointSink(PlotSeries& series) : s_(series) {}
    // A NaN y is dropped when nothing or another NaN precedes it, e.g. values 1, NaN, NaN, 2 give
    // points 1, NaN, 2. Any x smaller than the previous point's clears sorted, gap or not.
    void add(double x, double y) {
        QVector<QCPGraphData>& points = s_.points;
        if (std::isnan(y)) {
            if (points.isEmpty() || std::isnan(points.back().value)) return;
        }
        if (!points.isEmpty() && x < points.back().key) s_.sorted = false;
        points.emplace_back(x, y);
    }
    // Removes the NaN a final run of gaps leaves, so a series neither starts nor ends with a
    // break.
    void finish() {
        if (!s_.points.isEmpty() && std::isnan(s_.points.back().value)) s_.points.removeLast();
    }

  private:
    PlotSeries& s_;
};

// The point buffers of a previous build, found again by the series they belonged to. Refilling
// them spares allocating and touching fresh memory for every series on every build.
class Buffers {
  public:
    explicit Buffers(std::vector<PlotSeries>&& previous) : previous_(std::move(previous)) {}
    // The first series matching both deviceIndex and identifier gives up its points. The swap
    // leaves it empty, so a second request for the same key gets a fresh vector, as does a key
    // with no match.
    QVector<QCPGraphData> take(const QString& identifier, int deviceIndex) {
        QVector<QCPGraphData> out;
        for (PlotSeries& s : previous_) {
            if (s.deviceIndex != deviceIndex || s.identifier != identifier) continue;
            out.swap(s.points);
            break;
        }
        out.clear();  // keeps the capacity unless the chart still shares the buffer
        return out;
    }

  private:
    std::vector<PlotSeries> previous_;
};

// x of a kept reading on the chosen axis: seconds after the origin, or its position.
class XPositions {
  public:
    // Only a reference to kept is held, so the records must outlive this object. On the time axis
    // a reading 90,500 ms after minDate sits at x = 90.5.
    XPositions(const PlotState::Records& kept, PlotAxisType axis, const QDateTime& minDate)
        : kept_(kept),
          byNumber_(axis == PlotAxisType::SerialNumber),
          origin_(minDate.toMSecsSinceEpoch()) {}
    double operator[](size_t i) const {
        return byNumber_ ? double(i) : double(kept_[i].utcMsecs() - origin_) / 1000.0;
    }
    size_t size() const { return kept_.size(); }

  private:
    const PlotState::Records& kept_;
    bool byNumber_;
    int64_t origin_;
};

// One measured quantity of the kept readings, read from their rows: NaN where a reading lacks
// the value or holds the disconnected-probe mark.
class KeptValues {
  public:
    KeptValues(const PlotState::Records& kept, const ShownValues& shown, bool isTemp)
        : kept_(kept), shown_(shown), isTemp_(isTemp) {}
    float operator[](size_t i) const {
        const auto v = valueOf(shown_, kept_[i], isTemp_);
        return v ? *v : std::numeric_limits<float>::quiet_NaN();
    }
    size_t size() const { return kept_.size(); }
    bool empty() const { return kept_.empty(); }

  private:
    const PlotState::Records& kept_;
    const ShownValues& shown_;
    bool isTemp_;
};

// The bridge list over one quantity's values (NaN: the reading lacks the value).
std::vector<int> bridgeList(const KeptValues& values) {
    // For each run of readings without the value, lists the last reading with a value before it
    // and the first after it, then -1 as a break; an index listed just before is not listed again.
    // E.g. has = yes, no, yes, yes, no, yes gives 0, 2, -1, 3, 5 once the final -1 is dropped. A
    // logger with no value at all gives an empty list, so its bridge series has no points.
    const int n = int(values.size());
    auto has = [&](int i) { return !std::isnan(values[size_t(i)]); };
    std::vector<int> list;
    int lastListed = -1;  // the entries are listed in ascending order
    int lastWithValue = -1;
    int i = 0;
    while (i < n) {
        if (has(i)) {
            lastWithValue = i;
            ++i;
            continue;
        }
        int runEnd = i;  // one past the run of readings without the value
        while (runEnd < n && !has(runEnd)) ++runEnd;
        bool appended = false;
        if (lastWithValue >= 0 && lastWithValue != lastListed) {
            list.push_back(lastWithValue);
            lastListed = lastWithValue;
            appended = true;
        }
        if (runEnd < n) {
            list.push_back(runEnd);
            lastListed = runEnd;
            appended = true;
        }
        if (appended) list.push_back(-1);
        i = runEnd;
    }
    if (!list.empty()) list.pop_back();  // the trailing break
    // A list that starts or ends inside a run repeats its first or last entry; bridgeSeries reads
    // that repeat as a level bridge to the chart's end.
    if (!list.empty() && n > 0 && !has(0)) list.insert(list.begin(), list.front());
    if (!list.empty() && n > 0 && !has(n - 1)) list.push_back(list.back());
    return list;
}

// Without buffers the points start empty; here only the tag series is made that way.
PlotSeries makeSeries(const QString& identifier, PlotSeries::Kind kind, int deviceIndex,
                      bool isHumidity, const QColor& color, double width,
                      Buffers* buffers = nullptr) {
    PlotSeries s;
    if (buffers) s.points = buffers->take(identifier, deviceIndex);
    s.identifier = identifier;
    s.kind = kind;
    s.deviceIndex = deviceIndex;
    s.isHumidity = isHumidity;
    s.color = color;
    s.width = width;
    return s;
}

// The dashed bridges of one logger and one quantity.
PlotSeries bridgeSeries(const QString& identifier, int deviceIndex, bool isTemp,
                        const KeptValues& values, const XPositions& xs, double shift, bool dark,
                        Buffers& buffers) {
    // Each -1 becomes a NaN point, each index that reading's x and its value minus shift. A
    // repeated first or last entry moves to the first or last reading's x. E.g. values none, 5, 6,
    // none list as 1, 1, -1, 2, 2 and draw (x0, 5), (x1, 5), break, (x2, 6), (x3, 6).
    PlotSeries s = makeSeries(identifier, PlotSeries::Kind::Bridge, deviceIndex, !isTemp,
                              PlotSeriesBuilder::bridgeColor(dark), 2.0, &buffers);
    s.dashed = true;
    const std::vector<int> list = bridgeList(values);
    const size_t n = list.size();
    QVector<QCPGraphData>& points = s.points;
    points.reserve(qsizetype(n));
    const bool firstLacks = !values.empty() && std::isnan(values[0]);
    const bool lastLacks = !values.empty() && std::isnan(values[values.size() - 1]);
    for (size_t i = 0; i < n; ++i) {
        const int entry = list[i];
        if (entry < 0) {
            // A break: no point. It keeps the previous x so the keys stay in order.
            points.emplace_back(points.isEmpty() ? 0.0 : points.back().key, kNaN);
            continue;
        }
        double x = xs[size_t(entry)];
        if (i == 0 && n >= 2 && list[1] == entry && firstLacks) {
            x = xs[0];  // level bridge from the first reading
        } else if (i == n - 1 && n >= 2 && list[n - 2] == entry && lastLacks) {
            x = xs[xs.size() - 1];  // level bridge to the last reading
        }
        if (!points.isEmpty() && x < points.back().key) s.sorted = false;
        points.emplace_back(x, double(values[size_t(entry)]) - shift);
    }
    return s;
}

}  // namespace

// Scans the device's own readings, not a PlotState's kept list, and stops at the first without the
// value.
bool PlotSeriesBuilder::hasFaultData(const Device& device, bool isTemp) {
    const ShownValues shown = ShownValues::of(device);
    for (const ReadingRow& r : *device.readings()) {
        if (!valueOf(shown, r, isTemp)) return true;
    }
    return false;
}

std::optional<int> PlotSeriesBuilder::getFaultLeftPoint(const Records& records, int index,
                                                        bool isTemp, const ShownValues& shown) {
    // Clamps index to the last record and walks back to the nearest reading with the value, index
    // included. An empty list or negative index gives none; e.g. values 5, none, none and index 2
    // give 0.
    for (int i = std::min(index, int(records.size()) - 1); i >= 0; --i) {
        if (valueOf(shown, records[size_t(i)], isTemp)) return i;
    }
    return std::nullopt;
}

std::optional<int> PlotSeriesBuilder::getFaultRightPoint(const Records& records, int index,
                                                         bool isTemp, const ShownValues& shown) {
    // The mirror: clamps index up to 0 and walks forward; an index past the end gives none.
    for (int i = std::max(index, 0); i < int(records.size()); ++i) {
        if (valueOf(shown, records[size_t(i)], isTemp)) return i;
    }
    return std::nullopt;
}

std::vector<int> PlotSeriesBuilder::numberofFault(const Records& records, bool isTemp,
                                                  const ShownValues& shown) {
    return bridgeList(KeptValues(records, shown, isTemp));
}

// True when a finite point has no finite neighbour either side, the ends counting as non-finite,
// e.g. values NaN, 3, NaN or a one-point series. Such a point has no line segment to either side.
bool PlotSeriesBuilder::hasIsolatedPoint(const QVector<QCPGraphData>& points) {
    const qsizetype n = points.size();
    const auto finite = [&](qsizetype i) {
        return i >= 0 && i < n && std::isfinite(points[i].value);
    };
    for (qsizetype i = 0; i < n; ++i) {
        if (finite(i) && !finite(i - 1) && !finite(i + 1)) return true;
    }
    return false;
}

// Line colours in the order nextColor hands them out; more line series than entries wrap round to
// the first.
QList<QColor> PlotSeriesBuilder::palette(bool dark) {
    return {
        dark ? QColor(235, 235, 235) : QColor(0, 0, 0),
        QColor::fromRgbF(0.0f, 1.0f, 0.0f),
        // Pure yellow and cyan are barely visible on the white plot; the light look darkens them.
        dark ? QColor::fromRgbF(1.0f, 1.0f, 0.0f) : QColor::fromRgbF(0.8f, 0.7f, 0.0f),
        dark ? QColor::fromRgbF(0.0f, 1.0f, 1.0f) : QColor::fromRgbF(0.0f, 0.7f, 0.8f),
        QColor::fromRgbF(1.0f, 0.0f, 1.0f),
        QColor::fromRgbF(1.0f, 0.5f, 0.0f),
        QColor::fromRgbF(0.5f, 0.0f, 0.5f),
        QColor::fromRgbF(0.6f, 0.4f, 0.2f),
        QColor::fromRgbF(0.5f, 0.5f, 0.5f),
        QColor::fromRgbF(0.5f, 0.1f, 0.5f),
    };
}

QColor PlotSeriesBuilder::bridgeColor(bool dark) {
    return dark ? QColor(Qt::white) : QColor::fromRgbF(0.3f, 0.3f, 0.3f);
}

QColor PlotSeriesBuilder::highColor(bool) {
    return QColor(255, 0, 0);
}

QColor PlotSeriesBuilder::lowColor(bool dark) {
    // Pure blue vanishes on the dark background.
    return dark ? QColor(90, 150, 255) : QColor(0, 0, 255);
}

QColor PlotSeriesBuilder::tagColor() {
    return QColor(0, 255, 0);
}

// Distances are unsigned differences, so readings far from the moment cannot overflow a signed
// subtraction. Time-ordered readings use a binary search; otherwise every reading is scanned and
// the first of equally near ones wins. E.g. readings at 0, 10 and 20 s and a moment at 15 s: lo is
// 2, both distances are 5 s, and index 1 is returned.
std::optional<int> PlotSeriesBuilder::nearestReading(const PlotState::Records& kept,
                                                     bool inTimeOrder, int64_t msecsSinceEpoch) {
    if (kept.empty()) return std::nullopt;
    auto distance = [&](size_t i) {
        const int64_t t = kept[i].utcMsecs();
        return t > msecsSinceEpoch ? uint64_t(t) - uint64_t(msecsSinceEpoch)
                                   : uint64_t(msecsSinceEpoch) - uint64_t(t);
    };
    const size_t n = kept.size();
    if (inTimeOrder) {
        // The first reading not before the moment.
        size_t lo = 0;
        size_t hi = n;
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            if (kept[mid].utcMsecs() < msecsSinceEpoch) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        if (lo >= n) return int(n - 1);
        if (lo == 0) return 0;
        // On a tie the earlier reading wins, as a press halfway between two readings shows the
        // first of them.
        return distance(lo - 1) <= distance(lo) ? int(lo - 1) : int(lo);
    }
    size_t best = 0;
    for (size_t i = 1; i < n; ++i) {
        if (distance(i) < distance(best)) best = i;
    }
    return int(best);
}

// The ranges used when no series has a finite point, in the order x lower, x upper, y lower, y
// upper.
PlotSeriesBuilder::Ranges PlotSeriesBuilder::initialRanges() {
    return {-100.0, 200.0, -100.0, 100.0};
}

// Takes the extremes over every finite point, and over every tag mark whose x, high and low are
// finite. A point whose x is not finite is skipped whole, y included, since addX then returns
// false.
PlotSeriesBuilder::Ranges PlotSeriesBuilder::fitRanges(const std::vector<PlotSeries>& series,
                                                       PlotAxisType axis) {
    double xl = std::numeric_limits<double>::infinity();
    double xu = -xl;
    double yl = xl;
    double yu = -xl;
    auto addX = [&](double x) {
        if (!std::isfinite(x)) return false;
        xl = std::min(xl, x);
        xu = std::max(xu, x);
        return true;
    };
    auto addY = [&](double y) {
        yl = std::min(yl, y);
        yu = std::max(yu, y);
    };
    for (const PlotSeries& s : series) {
        if (s.kind == PlotSeries::Kind::Tags) {
            for (size_t i = 0; i < s.x.size(); ++i) {
                if (!std::isfinite(s.high[i]) || !std::isfinite(s.low[i]) || !addX(s.x[i]))
                    continue;
                addY(s.high[i]);
                addY(s.low[i]);
            }
            continue;
        }
        for (const QCPGraphData& p : s.points) {
            if (std::isfinite(p.value) && addX(p.key)) addY(p.value);
        }
    }
    if (!std::isfinite(xl) || !std::isfinite(yl)) return initialRanges();

    // One reading, or readings all at one time or of one value, would give an empty range.
    if (xu - xl <= 0.0) {
        // x is in seconds on the time axis, so a single reading at 30 s spans -30 to 90 s before
        // widening; on the number axis it is padded by one reading.
        const double pad = axis == PlotAxisType::Time ? 60.0 : 1.0;
        xl -= pad;
        xu += pad;
    }
    if (yu - yl <= 0.0) {
        yl -= 1.0;
        yu += 1.0;
    }
    // The small margin of the fit: each range grows by 1/0.98 about its centre.
    auto widen = [](double& lower, double& upper) {
        const double centre = (lower + upper) / 2.0;
        const double half = (upper - lower) / 2.0 / 0.98;
        lower = centre - half;
        upper = centre + half;
    };
    widen(xl, xu);
    widen(yl, yu);
    return {xl, xu, yl, yu};
}

// Each channel yields its line, then bridges, high alarm and low alarm, the first channel before
// the second, per logger. The tag series comes last. Colours advance once per line series across
// all loggers. previous is read only for its buffers.
std::vector<PlotSeries> PlotSeriesBuilder::getPlotLine(const PlotState& state, bool dark,
                                                       std::vector<PlotSeries> previous) {
    Buffers buffers(std::move(previous));
    std::vector<PlotSeries> out;
    const QList<QColor> colors = palette(dark);
    int colorIndex = 0;
    auto nextColor = [&]() { return colors[colorIndex++ % colors.size()]; };
    // Alarm runs, per-channel legend titles and tag marks appear only with exactly one logger in
    // the list.
    const bool single = state.deviceList.size() == 1;
    const bool tempMode = state.mode == PlotMode::Temperature;
    const bool humiMode = state.mode == PlotMode::Humidity;
    const bool bothMode = state.mode == PlotMode::TemperatureAndHumidity;

    // Several loggers are told apart by name; loggers of one model also by serial number.
    auto lineTitle = [&](const Device& device) {
        // The count includes this logger, so the serial is added only when another logger shares
        // the name and a serial is configured.
        const QString name = device.deviceName();
        int sameName = 0;
        for (const auto& other : state.deviceList) {
            if (other && other->deviceName() == name) ++sameName;
        }
        const QString serial = device.config()->Serial.value_or(QString());
        if (sameName > 1 && !serial.isEmpty())
            return name + QLatin1Char('(') + serial + QLatin1Char(')');
        return name;
    };

    for (size_t d = 0; d < state.deviceList.size(); ++d) {
        const auto& device = state.deviceList[d];
        if (!device) continue;
        const PlotState::Records& kept = state.kept(d);
        const size_t n = kept.size();
        const XPositions xs(kept, state.axis, state.minDate);
        const ShownValues shown = ShownValues::of(*device);
        using Channel = ShownValues::Channel;
        const KeptValues temperatures(kept, shown, true);
        const KeptValues humidities(kept, shown, false);
        const QString id = device->identifier();
        const int index = int(d);

        // One channel's line, its gap bridges and its alarm runs. `shift` moves the drawn values
        // only: the limits compare the real ones.
        const auto addChannel = [&](bool isTemp, const QString& name, const QString& title,
                                    const KeptValues& values, bool lacksValues, double shift) {
            const Channel channel = isTemp ? Channel::First : Channel::Second;
            PlotSeries line = makeSeries(id + QStringLiteral(":") + name, PlotSeries::Kind::Line,
                                         index, !isTemp, nextColor(), 1.0, &buffers);
            line.title = single ? title : lineTitle(*device);
            // With no limit the alarm series is built but never filled or added.
            const auto high = single ? shown.high(channel) : std::nullopt;
            const auto low = single ? shown.low(channel) : std::nullopt;
            PlotSeries highLine = makeSeries(id + QStringLiteral(":alarm%1high").arg(name),
                                             PlotSeries::Kind::AlarmHigh, index, !isTemp,
                                             highColor(dark), 2.0, &buffers);
            PlotSeries lowLine =
                makeSeries(id + QStringLiteral(":alarm%1low").arg(name), PlotSeries::Kind::AlarmLow,
                           index, !isTemp, lowColor(dark), 2.0, &buffers);
            PointSink lineSink(line), highSink(highLine), lowSink(lowLine);
            line.points.reserve(qsizetype(n));
            for (size_t i = 0; i < n; ++i) {
                const float v = values[i];  // NaN compares false
                lineSink.add(xs[i], double(v) - shift);
                // E.g. a high limit of 30 and values 29, 31, 32, 28: the leading NaN is dropped,
                // 31 and 32 are kept, and finish removes the trailing NaN.
                if (high) highSink.add(xs[i], v > *high ? double(v) - shift : kNaN);
                if (low) lowSink.add(xs[i], v < *low ? double(v) - shift : kNaN);
            }
            lineSink.finish();
            highSink.finish();
            lowSink.finish();
            out.push_back(std::move(line));
            if (lacksValues) {
                out.push_back(bridgeSeries(id + QStringLiteral(":%1fault").arg(name), index, isTemp,
                                           values, xs, shift, dark, buffers));
            }
            if (high) out.push_back(std::move(highLine));
            if (low) out.push_back(std::move(lowLine));
        };

        if (tempMode || bothMode) {
            addChannel(true, QStringLiteral("temp"),
                       ShownValues::heading(localizedString(shown.channelName(Channel::First)),
                                            ShownValues::symbolOf(state.tempUnits)),
                       temperatures, state.lacksTemperature(d), 0.0);
        }

        const bool doubleTemp = device->isDoubleTemp();
        // The second channel is drawn for a humidity logger in humidity or both mode, and for a
        // two-probe logger in temperature mode only. A two-probe logger in both mode shows only
        // its first probe, and in humidity mode nothing.
        const bool humiRule = ((humiMode || bothMode) && device->hasHumidity() && !doubleTemp) ||
                              (doubleTemp && tempMode);
        if (humiRule) {
            // In both mode the humidity values are drawn lowered by tempHumiDiff; its alarm
            // comparisons still use the unshifted values.
            addChannel(false, QStringLiteral("humi"),
                       ShownValues::heading(localizedString(shown.channelName(Channel::Second)),
                                            doubleTemp ? ShownValues::symbolOf(state.tempUnits)
                                                       : QStringLiteral("%RH")),
                       humidities, state.lacksHumidity(d),
                       bothMode ? double(state.tempHumiDiff) : 0.0);
        }
    }

    if (single && !state.filterTagData.empty()) {
        PlotSeries tags = makeSeries(QStringLiteral("OHLCHUMI"), PlotSeries::Kind::Tags, -1, false,
                                     tagColor(), 1.0);
        tags.title = localizedString("标记记录");
        LabelFormatter formatter;
        formatter.tempUnit = state.tempUnits;
        formatter.showTemp = tempMode || bothMode;
        formatter.showHumi = humiMode || bothMode;
        const PlotState::Records& first = state.kept(0);
        const bool firstInOrder = state.inTimeOrder(0);
        const int64_t origin = state.minDate.toMSecsSinceEpoch();
        for (const DeviceDataRecordPtr& g : state.filterTagData) {
            if (!g || !g->date) continue;
            const auto t = PlotValue::temperature(*g);
            const auto h = PlotValue::humidity(*g);
            // A mark needs the values it stands for.
            if ((formatter.showTemp && !t) || (formatter.showHumi && !h)) continue;
            double a = 0.0;
            double b = 0.0;
            // open and high take b, low and close take a. In temperature mode 20.0 gives open and
            // high 19.5, low and close 20.5. In humidity mode h gives h + 1 and h - 1. In both
            // mode the mark runs from the temperature to the humidity lowered as its line is.
            if (bothMode) {
                a = double(*h - state.tempHumiDiff);
                b = double(*t);
            } else if (tempMode) {
                a = double(*t + 0.5f);
                b = double(*t - 0.5f);
            } else {
                a = double(*h - 1.0f);
                b = double(*h + 1.0f);
            }
            const int64_t when = g->date->toMSecsSinceEpoch();
            double x = 0.0;
            if (state.axis == PlotAxisType::Time) {
                x = double(when - origin) / 1000.0;
            } else {
                // The position of the tagged reading among the kept ones; right after a logging
                // gap and with an interval of 0 as well.
                const auto at = nearestReading(first, firstInOrder, when);
                if (!at) continue;
                x = double(*at);
            }
            // Marks out of order clear sorted, as PointSink does for points.
            if (!tags.x.empty() && x < tags.x.back()) tags.sorted = false;
            tags.x.push_back(x);
            tags.open.push_back(b);
            tags.high.push_back(b);
            tags.low.push_back(a);
            tags.close.push_back(a);
            tags.labels.push_back(formatter.labelFor(*g));
        }
        out.push_back(std::move(tags));
    }
    return out;
}
