#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "controller/common/history/DatabaseSelectorRules.h"
#include "model/DeviceLog.h"

// The history picker's list: one row per saved read, the columns named by their identifiers
// ("check", "alarmstate", "sign", "name", "count", "unit", "tmax", "tmin", "hmax", "hmin",
// "starttime", "savetime"), and the ticked rows in the order they were ticked.
//
// Made for long lists: texts are made only for the cells shown, from values worked out once per
// setRows() (each row's alarm-off limit, the date pattern, the signed reads).
class DatabaseSelectorTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column {
        CheckColumn,
        AlarmStateColumn,
        SignColumn,  // shown in compliance mode only
        NameColumn,
        CountColumn,
        UnitColumn,
        TMaxColumn,
        TMinColumn,
        HMaxColumn,
        HMinColumn,
        StartTimeColumn,
        SaveTimeColumn,
        ColumnCount
    };

    explicit DatabaseSelectorTableModel(QObject* parent = nullptr);

    static QString identifier(int column);
    // The column of an identifier; -1 when there is none.
    static int column(const QString& identifier);

    // How the stored units of a row are learnt (the view controller reads the row's archive);
    // asked once per row that may hold Celsius values (DatabaseSelectorRules::mayHoldCelsius),
    // the answer kept for the model's life. Without one, stored values are shown as stored.
    using StoredUnitsReader = std::function<DatabaseSelectorRules::StoredUnits(const DeviceLog&)>;
    void setStoredUnitsReader(StoredUnitsReader reader) { unitsReader_ = std::move(reader); }

    // Replaces the list and empties the selection. `signedLogids`: the logids that carry at
    // least one signature.
    void setRows(QList<DeviceLog> rows, QSet<QString> signedLogids);
    const QList<DeviceLog>& rows() const { return rows_; }
    const QList<DeviceLog>& selection() const { return selection_; }
    bool isTicked(int row) const;

    // Ticks the row when it is not ticked, unticks it when it is.
    void toggle(int row);
    // Unticks everything, then, when `on`, ticks every listed row in list order.
    void selectAll(bool on);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The "check" cell's check state toggles the row, whatever value arrives.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

  private:
    void checksChanged();

    QList<DeviceLog> rows_;
    std::vector<int> limits_;                                // alarm-off limit per row
    std::vector<DatabaseSelectorRules::StoredUnits> units_;  // per row
    StoredUnitsReader unitsReader_;
    QHash<qint64, DatabaseSelectorRules::StoredUnits> knownUnits_;  // by row id
    std::vector<bool> signed_;  // per row: at least one signature
    QList<DeviceLog> selection_;
    QSet<qint64> ticked_;  // row ids of selection_, for the cells
    QString dateTimePattern_;
    QPixmap warning_;
    QPixmap normal_;
};
