#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

// One entry of "DeviceList.plist": a supported USB id pair, either a HID logger ("hid") or the
// USB-serial bridge of a serial logger ("com").
struct DeviceListEntry {
    int Vid = 0;
    int Pid = 0;
    QString type;

    bool isHid() const { return type == QLatin1String("hid"); }
    bool isCom() const { return type == QLatin1String("com"); }
    bool operator==(const DeviceListEntry&) const = default;
};

// The supported USB ids, read from the "DeviceList" array of DeviceList.plist.
class DeviceList {
  public:
    // The shipped list (":/DeviceList.plist"), read once.
    static const QList<DeviceListEntry>& shipped();

    // Parses property-list bytes (XML or binary); none when they are not a dictionary holding a
    // "DeviceList" array. Entries without numeric "Vid"/"Pid" are skipped.
    static std::optional<QList<DeviceListEntry>> parse(const QByteArray& data);
    static std::optional<QList<DeviceListEntry>> load(const QString& path);

    // The first entry whose ids match, in list order; none when the ids are not listed.
    static std::optional<DeviceListEntry> find(const QList<DeviceListEntry>& list, int vid,
                                               int pid);
    static QList<DeviceListEntry> comEntries(const QList<DeviceListEntry>& list);
};
