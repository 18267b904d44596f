/*
 * Serves one logger's readings to a table view and works out each cell's text and colours only
 * when asked. setupView reads the logger's channel values, limits, tags and readings. filterData
 * and cancelFilter replace the list of shown store rows, and reloadData only asks the view to draw
 * again. The view's calls pass through data and headerData to cellText, textColor, backgroundColor
 * and columnTitle. These map a table row to a reading through reading() and share a small per-row
 * cache of date text and tag state, which is cleared whenever what a row shows may change.
 */
#include "controller/common/tables/RecordTableModel.h"

#include <limits>

#include "base/DateHelper.h"
#include "base/NumberHelper.h"
#include "base/StringHelper.h"
#include "controller/common/chart/PlotValue.h"
#include "devices/Device.h"
#include "devices/DeviceConfig.h"
#include "devices/DeviceDict.h"
#include "until/MyTool.h"
#include "until/UserDateFormat.h"
#include "until/reports/SummaryFormat.h"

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
            // Any column outside the four gets an empty identifier.
            return QString();
    }
}

RecordTableModel::RecordTableModel(QObject* parent) : QAbstractTableModel(parent) {}

RecordTableModel::~RecordTableModel() = default;

void RecordTableModel::setDevice(std::shared_ptr<Device> device) {
    // Only the pointer is kept; nothing is read from the logger until setupView.
    device_ = std::move(device);
}

void RecordTableModel::setDarkOverride(std::optional<bool> dark) {
    darkOverride_ = dark;
    // Colours are worked out per cell, so a change of look needs only a redraw, not a reset.
    reloadData();
}

bool RecordTableModel::isDark() const {
    return darkOverride_ ? *darkOverride_ : MyTool::sharedSingleton().isDarkMode();
}

void RecordTableModel::rebuildTags() {
    tagRecords_.clear();
    if (!device_) return;
    for (const DeviceDataRecordPtr& tag : device_->TagRecordList()) {
        // Tags are keyed by their date text in the user's current pattern, and a reading counts as
        // tagged when its own date text is the same. Tags without a date are skipped, and two tags
        // with the same text keep the later one.
        if (tag && tag->date) tagRecords_.insert(UserDateFormat::format(*tag->date), tag);
    }
}

void RecordTableModel::clearCache() const {
    // The cache is mutable, so const methods can fill it and clear it.
    for (RowInfo& slot : cache_) slot.row = -1;
}

void RecordTableModel::setupView() {
    beginResetModel();
    clearCache();
    // Defaults are set before the logger check, so a model without a logger shows an empty table
    // with no limits, no unit and no humidity.
    readings_ = std::make_shared<const ReadingStore>();
    filtered_.reset();
    maxTemp.reset();
    minTemp.reset();
    maxHumi.reset();
    minHumi.reset();
    unitText.clear();
    hasHumidity = false;
    doubleTemp = false;
    rebuildTags();
    shown_ = ShownValues();
    if (device_) {
        shown_ = ShownValues::of(*device_);
        unitText = shown_.unitName(DeviceDict::sharedInstance());
        using Channel = ShownValues::Channel;
        // Only the first high and low limits of each channel are used for colouring; ShownValues
        // decides which limits count.
        maxTemp = shown_.high(Channel::First);
        minTemp = shown_.low(Channel::First);
        maxHumi = shown_.high(Channel::Second);
        minHumi = shown_.low(Channel::Second);
        hasHumidity = device_->hasHumidity();
        doubleTemp = device_->isDoubleTemp();
        readings_ = device_->readings();
    }
    endResetModel();
}

void RecordTableModel::filterData(const std::optional<QDateTime>& start,
                                  const std::optional<QDateTime>& end) {
    beginResetModel();
    clearCache();
    // An empty row list is made first, so a filter that lets nothing through shows no rows rather
    // than every reading.
    filtered_.emplace();
    // The readings are fetched again from the logger, so the filter works on its current readings.
    readings_ = device_ ? device_->readings() : std::make_shared<const ReadingStore>();
    // A bound counts only when it is present and valid: an invalid QDateTime is treated like an
    // absent one.
    const bool bounded = (start && start->isValid()) || (end && end->isValid());
    // Absent bounds become the lowest and highest 64-bit values, so one comparison covers every
    // case.
    const int64_t lower = start && start->isValid() ? start->toMSecsSinceEpoch()
                                                    : std::numeric_limits<int64_t>::min();
    const int64_t upper =
        end && end->isValid() ? end->toMSecsSinceEpoch() : std::numeric_limits<int64_t>::max();
    const ReadingStore& all = *readings_;
    for (size_t i = 0; i < all.size(); ++i) {
        const ReadingRow& r = all[i];
        if (!r.hasDate()) {
            if (!bounded) filtered_->push_back(uint32_t(i));
            continue;
        }
        // Both ends are included: for start 10:00:00.000 and end 10:05:00.000, a reading at
        // 10:05:00.000 is kept and one at 10:05:00.001 is not. The store index is saved, and
        // reading() maps it back.
        if (r.utcMsecs() >= lower && r.utcMsecs() <= upper) filtered_->push_back(uint32_t(i));
    }
    endResetModel();
}

void RecordTableModel::cancelFilter() {
    beginResetModel();
    clearCache();
    filtered_.reset();
    readings_ = device_ ? device_->readings() : std::make_shared<const ReadingStore>();
    endResetModel();
}

void RecordTableModel::reloadData() {
    // The date pattern may have changed: the tag keys and the cached date texts follow it.
    rebuildTags();
    clearCache();
    if (shownCount() > 0) {
        // Sent only when there are rows, since index(-1, …) would be invalid.
        emit dataChanged(index(0, 0), index(int(shownCount()) - 1, ColumnCount - 1));
    }
    // Headers are refreshed too, because titles are localized and carry the logger's unit.
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

const RecordTableModel::RowInfo& RecordTableModel::rowInfo(int row) const {
    // Each row has a fixed slot, r % 512, so rows 5 and 517 share a slot and reading one evicts
    // the other. Any run of fewer than 512 consecutive rows, such as a visible page, fits without
    // evicting itself.
    RowInfo& slot = cache_[size_t(row) % kCacheSize];
    if (slot.row != row) {
        slot.row = row;
        const ReadingRow& r = reading(row);
        slot.dateText = r.hasDate() ? UserDateFormat::format(*r.date()) : QString();
        // A reading without a date has empty text and is never tagged.
        slot.tagged = !slot.dateText.isEmpty() && tagRecords_.contains(slot.dateText);
    }
    return slot;
}

bool RecordTableModel::isTagged(int row) const {
    if (row < 0 || row >= int(shownCount())) return false;
    return rowInfo(row).tagged;
}

ShownValues::Value RecordTableModel::shownValue(int row, int column) const {
    const ReadingRow& r = reading(row);
    // Any column other than temperature reads the second channel, so only the two value columns
    // are passed in.
    return column == TempColumn ? shown_.first(r) : shown_.second(r);
}

QString RecordTableModel::cellText(int row, int column) const {
    if (row < 0 || row >= int(shownCount())) return QString();
    switch (column) {
        case SnColumn:
            // The number counts the shown rows, so after a filter the numbering starts again at 1.
            return QString::number(row + 1);
        case TimeColumn:
            return rowInfo(row).dateText;
        case HumiColumn:
            // Without humidity the column is blank; otherwise it falls through to the same value
            // formatting, using the second channel.
            if (!hasHumidity) return QString();
            [[fallthrough]];
        case TempColumn: {
            const ShownValues::Value value = shownValue(row, column);
            switch (value.kind) {
                case ShownValues::Value::Kind::Measured:
                    return PlotValue::oneDecimal(double(value.value));
                case ShownValues::Value::Kind::NotConnected:
                    return localizedString("NC");
                case ShownValues::Value::Kind::Fault:
                    break;
            }
            // A fault, and any kind not listed above, shows the localized fault text.
            return localizedString("故障");
        }
        default:
            return QString();
    }
}

QColor RecordTableModel::textColor(int row, int column, bool dark) const {
    const QColor normal = dark ? QColor(230, 230, 230) : QColor(Qt::black);
    const QColor high = dark ? QColor(255, 110, 110) : QColor(Qt::red);
    const QColor low = dark ? QColor(110, 170, 255) : QColor(Qt::blue);
    if (row < 0 || row >= int(shownCount())) return normal;
    // A tagged row overrides the limit colours in every column, so its text stays readable on the
    // tag background.
    if (rowInfo(row).tagged) return dark ? QColor(Qt::black) : QColor(Qt::white);
    // Only the temperature column, and the humidity column when the logger has humidity, take
    // alarm colours; number and time keep the normal colour.
    if (column != TempColumn && !(column == HumiColumn && hasHumidity)) return normal;
    switch (shownValue(row, column).alarm) {
        case ShownValues::Alarm::High:
            return high;
        case ShownValues::Alarm::Low:
            return low;
        case ShownValues::Alarm::None:
            break;
    }
    return normal;
}

std::optional<QColor> RecordTableModel::backgroundColor(int row, int, bool dark) const {
    // Returning no colour for an untagged row lets the view draw its own background.
    if (row < 0 || row >= int(shownCount()) || !rowInfo(row).tagged) return std::nullopt;
    return dark ? QColor(Qt::white) : QColor(Qt::blue);
}

QString RecordTableModel::columnTitle(int column) const {
    switch (column) {
        case SnColumn:
            return localizedString("序号");
        case TimeColumn:
            return localizedString("时间");
        case TempColumn:
        case HumiColumn: {
            const auto channel =
                column == TempColumn ? ShownValues::Channel::First : ShownValues::Channel::Second;
            // Both value titles are built the same way, from the channel's localized name and its
            // unit symbol.
            return ShownValues::heading(localizedString(shown_.channelName(channel)),
                                        shown_.unitSymbol(channel, DeviceDict::sharedInstance()));
        }
        default:
            return QString();
    }
}

int RecordTableModel::rowCount(const QModelIndex& parent) const {
    // A flat table: an index with a valid parent has no children.
    return parent.isValid() ? 0 : int(shownCount());
}

int RecordTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant RecordTableModel::data(const QModelIndex& index, int role) const {
    // Rows past the end, which the view may still ask for during a reset, get no data.
    if (!index.isValid() || index.row() >= int(shownCount())) return QVariant();
    switch (role) {
        case Qt::DisplayRole:
            return cellText(index.row(), index.column());
        case Qt::ForegroundRole:
            // The look is asked for at every cell, so a change of desktop look shows whenever the
            // cells are drawn again.
            return textColor(index.row(), index.column(), isDark());
        case Qt::BackgroundRole: {
            const auto background = backgroundColor(index.row(), index.column(), isDark());
            return background ? QVariant(*background) : QVariant();
        }
        case Qt::TextAlignmentRole:
            return QVariant(Qt::AlignCenter);
        default:
            return QVariant();
    }
}

QVariant RecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal display titles are custom; every other header request goes to the base
    // class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return columnTitle(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}
