#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

#include "devices/DictEntry.h"

class LocalizedStringManager;

// The enumerated-setting tables of DeviceProperty.plist: for each table key a list of codes and
// their display names. Loaded once per process; read-only afterwards, so any thread may read it.
class DeviceDict {
  public:
    using Tables = QHash<QString, QList<DictEntry>>;

    // The process-wide tables, loaded from the shipped resource on first use.
    static DeviceDict& sharedInstance();

    // An instance with no tables; call loadDict to fill it.
    DeviceDict() = default;

    // Loads the shipped ":/DeviceProperty.plist", names translated through the shared manager.
    void loadDict();
    // Loads a given property list (XML or binary). Names are translated through `manager`
    // unless its language is simplified Chinese. A file that cannot be read leaves no tables.
    bool loadDict(const QString& path);
    bool loadDict(const QString& path, const LocalizedStringManager& manager);

    // The table's entries in ascending code order; none when the key or the tables are missing.
    std::optional<QList<DictEntry>> getDictArray(const QString& key) const;
    // The name of the first entry in file order whose code is `value`; "" when none.
    QString getDictValue(const QString& key, int value) const;

    QString getStartType(int value) const { return getDictValue("StartType", value); }
    QString getTempUnits(int value) const { return getDictValue("TempUnits", value); }
    QString getDeviceStatus(int value) const { return getDictValue("DeviceStatus", value); }
    QString getComDeviceStatus(int value) const { return getDictValue("ComDeviceStatus", value); }
    QString getDeviceSwitch(int value) const { return getDictValue("DeviceSwitch", value); }
    QString getComDeviceSwitch(int value) const { return getDictValue("ComDeviceSwitch", value); }
    QString getStopMode(int value) const { return getDictValue("StopMode", value); }
    QString getStopModeActual(int value) const { return getDictValue("StopModeActual", value); }
    QString getProbeType(int value) const { return getDictValue("ProbeType", value); }
    QString getDateFormat(int value) const { return getDictValue("DateFormat", value); }
    QString getTimeFormat(int value) const { return getDictValue("TimeFormat", value); }
    QString getComTempUnits(int value) const { return getDictValue("COMTempUnit", value); }
    QString getAlarmTone(int value) const { return getDictValue("AlarmTone", value); }
    QString getStorageMode(int value) const { return getDictValue("StoreMode", value); }
    QString getSensorType(int value) const { return getDictValue("SensorType", value); }

    // The tables themselves, entries in file order; none when the file could not be read.
    const std::optional<Tables>& dicts() const { return dicts_; }
    void setDicts(std::optional<Tables> dicts) { dicts_ = std::move(dicts); }

    // Parses property-list bytes (XML or binary) into tables, names untranslated.
    static std::optional<Tables> parseTables(const QByteArray& data);

  private:
    std::optional<Tables> dicts_;
};
