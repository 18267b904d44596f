#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "devices/DeviceDataRecord.h"
#include "devices/ReadingStore.h"
#include "devices/ShownValues.h"

class Device;

// One logger's readings as a table of number, time, temperature and humidity. Texts and colours
// are worked out per cell when the view asks for them, so a table of 100,000 readings costs only
// its visible rows; the date text of a row is computed once per visible row and cached.
//
// Values, "NC", "故障" and colours as every output shows them (ShownValues): readings above the
// logger's first high limit red, below its first low limit blue; tagged readings (and readings of
// the same second as a tag) on a blue background with white text, never coloured by the limits. The
// dark look draws readable light texts and light alarm colours, and tagged readings black on white.
class RecordTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { SnColumn = 0, TimeColumn = 1, TempColumn = 2, HumiColumn = 3, ColumnCount = 4 };
    // The column identifiers "sn", "time", "temp", "humi".
    static QString columnIdentifier(int column);

    explicit RecordTableModel(QObject* parent = nullptr);
    ~RecordTableModel() override;

    void setDevice(std::shared_ptr<Device> device);
    const std::shared_ptr<Device>& device() const { return device_; }

    // (Re)fills the table from the logger: tags, unit, colouring limits (each only when set and
    // its whole-number part lies below the alarm-off limit) and every reading.
    void setupView();
    // Only the readings whose date lies within [start, end] (an absent bound does not limit).
    // Readings without a date are shown only when nothing limits.
    void filterData(const std::optional<QDateTime>& start, const std::optional<QDateTime>& end);
    // Every reading again.
    void cancelFilter();
    // Asks the view to draw every cell again (new date pattern, new appearance).
    void reloadData();

    // The look: absent follows the desktop (MyTool), asked at every cell.
    void setDarkOverride(std::optional<bool> dark);
    bool isDark() const;

    // ---- what the table shows ----
    // The reading shown in table row `row` (0 <= row < rowCount()).
    const ReadingRow& reading(int row) const {
        const size_t i = filtered_ ? (*filtered_)[size_t(row)] : size_t(row);
        return (*readings_)[i];
    }
    size_t shownCount() const { return filtered_ ? filtered_->size() : readings_->size(); }
    QString cellText(int row, int column) const;
    QColor textColor(int row, int column, bool dark) const;
    std::optional<QColor> backgroundColor(int row, int column, bool dark) const;
    bool isTagged(int row) const;
    QString columnTitle(int column) const;

    std::optional<float> maxTemp;
    std::optional<float> minTemp;
    std::optional<float> maxHumi;
    std::optional<float> minHumi;
    QString unitText;
    bool hasHumidity = false;
    bool doubleTemp = false;

    // ---- QAbstractTableModel ----
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    struct RowInfo {
        int row = -1;
        QString dateText;
        bool tagged = false;
    };
    const RowInfo& rowInfo(int row) const;
    void rebuildTags();
    void clearCache() const;
    ShownValues::Value shownValue(int row, int column) const;

    std::shared_ptr<Device> device_;
    ShownValues shown_;
    // The logger's readings and, while a filter is on, the store rows it lets through.
    ReadingStorePtr readings_ = std::make_shared<const ReadingStore>();
    std::optional<std::vector<uint32_t>> filtered_;
    // The tagged readings by date text.
    QHash<QString, DeviceDataRecordPtr> tagRecords_;
    std::optional<bool> darkOverride_;
    static constexpr int kCacheSize = 512;
    mutable std::array<RowInfo, kCacheSize> cache_;
};
