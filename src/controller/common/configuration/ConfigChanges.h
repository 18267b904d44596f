#pragma once

#include <QStringList>

class DeviceConfig;

// What a configuration write changed, for its audit entry: one "Field old→new" per field that
// differs between the logger's configuration before the write and the one written, in a fixed
// order. The logger password is never shown, only that it changed; the logger clock is left out
// (every write sets it).
namespace ConfigChanges {

QStringList describe(const DeviceConfig& before, const DeviceConfig& after);

// The words the configuration screens use for a configuration field (a DeviceConfig field
// name), translated: "记录容量" for "Capaticy". A field no screen shows keeps its name.
QString fieldLabel(const QString& field);
// The labels of several fields, each named once, in their order.
QStringList fieldLabels(const QStringList& fields);

}  // namespace ConfigChanges
