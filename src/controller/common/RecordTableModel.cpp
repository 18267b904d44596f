/*
 * Table model of one logger's readings, with number, time, temperature and humidity (or second
 * probe) columns, plus texts, alarm colours and tag highlighting. setupView reads the logger's
 * unit, alarm limits and capabilities and takes all its readings. filterData and cancelFilter only
 * change which readings are rows. reloadData repaints without a reset after a look or date-pattern
 * change. Per-row date text and tag state are cached in a small ring indexed by row and cleared on
 * every reset.
 */
#include "controller/common/RecordTableModel.h"

#include <limits>

#include "controller/common/PlotValue.h"
#include "devices/Device.h"
#include "devices/DeviceConfig.h"
#include "devices/DeviceDict.h"
#include "until/DateHelper.h"
#include "until/MyTool.h"
#include "until/NumberHelper.h"
#include "until/StringHelper.h"

namespace {

// A limit colours readings when it is set and its whole-number part lies below the alarm-off
// limit (so a switched-off lower limit of -300 or -400 is taken and never colours anything).
std::optional<float> colouringLimit(const std::optional<float>& limit, float offLimit) {
    if (!limit || std::isnan(*limit)) return std::nullopt;
    // Only the whole-number part is compared: with an off limit of 300, a high limit of 300 is
    // dropped while 25.5 is kept.
    if (float(NumberHelper::intValue(*limit)) >= offLimit) return std::nullopt;
    return limit;
}

QString missingText(const DeviceDataRecord& r) {
    // A missing value reads NC for a low-battery reading, else the fault text.
    return r.isLowBattery ? localizedString("NC") : localizedString("故障");
}

}  // namespace

QString RecordTableModel::columnIdentifier(int column) {
    switch (column) {
        case SnColumn:
            return QStringLiteral("sn");
        case TimeColumn:
            return QStringLiteral("time");
        case TempColumn:
            return QStringLiteral("temp");
        case HumiColumn:
            return QStringLiteral("humi");
        default:
            return QString();
    }
}

RecordTableModel::RecordTableModel(QObject* parent) : QAbstractTableModel(parent) {}

RecordTableModel::~RecordTableModel() = default;

void RecordTableModel::setDevice(std::shared_ptr<Device> device) {
    device_ = std::move(device);
}

void RecordTableModel::setDarkOverride(std::optional<bool> dark) {
    darkOverride_ = dark;
    reloadData();
}

bool RecordTableModel::isDark() const {
    return darkOverride_ ? *darkOverride_ : MyTool::sharedSingleton().isDarkMode();
}

void RecordTableModel::rebuildTags() {
    tagRecords_.clear();
    if (!device_) return;
    for (const DeviceDataRecordPtr& tag : device_->TagRecordList()) {
        // Tags are keyed by their formatted date, so a row counts as tagged when its formatted
        // time equals a tag's; readings with equal formatted dates match the same tag.
        if (tag && tag->date) tagRecords_.insert(DateHelper::format(*tag->date), tag);
    }
}

void RecordTableModel::clearCache() const {
    // Row -1 marks a free slot; row indexes are never negative, so no lookup hits it.
    for (RowInfo& slot : cache_) slot.row = -1;
}

void RecordTableModel::setupView() {
    beginResetModel();
    clearCache();
    rows_.clear();
    maxTemp.reset();
    minTemp.reset();
    maxHumi.reset();
    minHumi.reset();
    unitText.clear();
    hasHumidity = false;
    doubleTemp = false;
    rebuildTags();
    if (device_) {
        const DeviceConfigPtr config = device_->config();
        // The alarm-off limit that colouringLimit compares each alarm limit against.
        const float offLimit = float(device_->alarmNoMax());
        const int units = config->TempUnits.value_or(0);
        unitText = DeviceDict::sharedInstance().getTempUnits(units);
        // The USB unit name is tried first, then the serial one; a missing TempUnits counts as
        // code 0.
        if (unitText.isEmpty()) unitText = DeviceDict::sharedInstance().getComTempUnits(units);
        maxTemp = colouringLimit(config->TempAlarmHigh1, offLimit);
        minTemp = colouringLimit(config->TempAlarmLow1, offLimit);
        maxHumi = colouringLimit(config->HumiAlarmHigh, offLimit);
        minHumi = colouringLimit(config->HumiAlarmLow, offLimit);
        hasHumidity = device_->hasHumidity();
        doubleTemp = device_->isDoubleTemp();
        rows_ = device_->RecordList();
        // Null readings are removed so every row can be dereferenced without a check.
        std::erase(rows_, nullptr);
    }
    endResetModel();
}

void RecordTableModel::filterData(const std::optional<QDateTime>& start,
                                  const std::optional<QDateTime>& end) {
    beginResetModel();
    clearCache();
    rows_.clear();
    if (device_) {
        // An absent or invalid bound counts as open; only when both are open do undated readings
        // stay.
        const bool bounded = (start && start->isValid()) || (end && end->isValid());
        const int64_t lower = start && start->isValid() ? start->toMSecsSinceEpoch()
                                                        : std::numeric_limits<int64_t>::min();
        const int64_t upper =
            end && end->isValid() ? end->toMSecsSinceEpoch() : std::numeric_limits<int64_t>::max();
        // Unlike the export window, every reading is checked, so their order does not matter here.
        for (const DeviceDataRecordPtr& r : device_->RecordList()) {
            if (!r) continue;
            if (!r->date || !r->date->isValid()) {
                if (!bounded) rows_.push_back(r);
                continue;
            }
            const int64_t t = r->date->toMSecsSinceEpoch();
            if (t >= lower && t <= upper) rows_.push_back(r);
        }
    }
    endResetModel();
}

void RecordTableModel::cancelFilter() {
    beginResetModel();
    clearCache();
    rows_.clear();
    if (device_) {
        rows_ = device_->RecordList();
        std::erase(rows_, nullptr);
    }
    endResetModel();
}

void RecordTableModel::reloadData() {
    // The date pattern may have changed: the tag keys and the cached date texts follow it.
    rebuildTags();
    clearCache();
    // Rows keep their order and count, so signalling every cell and the header repaints texts,
    // colours and unit title without a reset.
    if (!rows_.empty()) {
        emit dataChanged(index(0, 0), index(int(rows_.size()) - 1, ColumnCount - 1));
    }
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

const RecordTableModel::RowInfo& RecordTableModel::rowInfo(int row) const {
    // Rows r and r + kCacheSize share a slot; the slot is recomputed whenever another row used it
    // last.
    RowInfo& slot = cache_[size_t(row) % kCacheSize];
    if (slot.row != row) {
        slot.row = row;
        const DeviceDataRecord& r = *rows_[size_t(row)];
        slot.dateText = r.date ? DateHelper::format(*r.date) : QString();
        // An undated row gets an empty text and is never tagged.
        slot.tagged = !slot.dateText.isEmpty() && tagRecords_.contains(slot.dateText);
    }
    return slot;
}

bool RecordTableModel::isTagged(int row) const {
    if (row < 0 || row >= int(rows_.size())) return false;
    return rowInfo(row).tagged;
}

QString RecordTableModel::cellText(int row, int column) const {
    if (row < 0 || row >= int(rows_.size())) return QString();
    const DeviceDataRecord& r = *rows_[size_t(row)];
    switch (column) {
        case SnColumn:
            // The number counts rows of the current view, so under a filter it restarts at 1.
            return QString::number(row + 1);
        case TimeColumn:
            return rowInfo(row).dateText;
        case TempColumn:
            if (!r.Temperature) return missingText(r);
            // A disconnected-probe value reads NC instead of a number.
            if (PlotValue::isDisconnectedProbe(*r.Temperature)) return localizedString("NC");
            return PlotValue::oneDecimal(double(*r.Temperature));
        case HumiColumn:
            // A logger without humidity leaves this column blank.
            if (!hasHumidity) return QString();
            if (!r.Humidity) return missingText(r);
            // The second probe of a two-probe logger reports a disconnected probe the same way.
            if (doubleTemp && PlotValue::isDisconnectedProbe(*r.Humidity)) {
                return localizedString("NC");
            }
            return PlotValue::oneDecimal(double(*r.Humidity));
        default:
            return QString();
    }
}

QColor RecordTableModel::textColor(int row, int column, bool dark) const {
    const QColor normal = dark ? QColor(230, 230, 230) : QColor(Qt::black);
    const QColor high = dark ? QColor(255, 110, 110) : QColor(Qt::red);
    const QColor low = dark ? QColor(110, 170, 255) : QColor(Qt::blue);
    if (row < 0 || row >= int(rows_.size())) return normal;
    // Tagged rows use inverted text so they stand out on the tag background from backgroundColor.
    if (rowInfo(row).tagged) return dark ? QColor(Qt::black) : QColor(Qt::white);
    const DeviceDataRecord& r = *rows_[size_t(row)];
    if (column == TempColumn && r.Temperature) {
        const float t = *r.Temperature;
        QColor color = normal;
        // Comparisons are strict, so a reading equal to a limit keeps the normal colour; when both
        // limits apply, the high one wins.
        if (maxTemp && t > *maxTemp) {
            color = high;
        } else if (minTemp && t < *minTemp) {
            color = low;
        }
        // A disconnected probe always shows in the low colour, even past the high limit.
        if (PlotValue::isDisconnectedProbe(t)) color = low;
        return color;
    }
    if (column == HumiColumn && hasHumidity && r.Humidity) {
        const float h = *r.Humidity;
        if (maxHumi && h > *maxHumi) return high;
        if (minHumi && h < *minHumi) return low;
        // Humidity past a limit is coloured first; the disconnected check applies only to a
        // two-probe logger's second probe.
        if (doubleTemp && PlotValue::isDisconnectedProbe(h)) return low;
    }
    return normal;
}

std::optional<QColor> RecordTableModel::backgroundColor(int row, int, bool dark) const {
    if (row < 0 || row >= int(rows_.size()) || !rowInfo(row).tagged) return std::nullopt;
    // Untagged rows return nothing, so the view keeps its own background.
    return dark ? QColor(Qt::white) : QColor(Qt::blue);
}

QString RecordTableModel::columnTitle(int column) const {
    switch (column) {
        case SnColumn:
            return localizedString("序号");
        case TimeColumn:
            return localizedString("时间");
        case TempColumn:
            return localizedString("温度(%@)").replace(QStringLiteral("%@"), unitText);
        case HumiColumn:
            // A two-probe logger's second column holds temperature, so it gets the temperature
            // title with the same unit.
            if (doubleTemp) {
                return localizedString("温度(%@)").replace(QStringLiteral("%@"), unitText);
            }
            return localizedString("湿度(%RH)");
        default:
            return QString();
    }
}

int RecordTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int RecordTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant RecordTableModel::data(const QModelIndex& index, int role) const {
    // An index past the current rows gives an empty value.
    if (!index.isValid() || index.row() >= int(rows_.size())) return QVariant();
    switch (role) {
        case Qt::DisplayRole:
            return cellText(index.row(), index.column());
        case Qt::ForegroundRole:
            return textColor(index.row(), index.column(), isDark());
        case Qt::BackgroundRole: {
            const auto background = backgroundColor(index.row(), index.column(), isDark());
            // An empty variant lets the view draw its default background.
            return background ? QVariant(*background) : QVariant();
        }
        case Qt::TextAlignmentRole:
            return QVariant(Qt::AlignCenter);
        default:
            return QVariant();
    }
}

QVariant RecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return columnTitle(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}
