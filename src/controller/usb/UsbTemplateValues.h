#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include "controller/usb/UsbConfigLogger.h"

class DeviceConfig;

// Whether the values a template brings into a USB logger's configuration screen are values the
// screen could hold and the user could have entered. A template file may hold anything; shown
// as it is, a value no control can hold turns into another one (an interval pop-up with no item
// reads 0, a code no list holds is written raw), and a value the save would refuse had the user
// typed it reaches the logger unchecked. So each setting taken from a template passes what the
// controls can show (their items, hours and minutes, off values) and the checks of a save.
namespace UsbTemplateValues {

// For each of `keys` (template setting keys) whose value in `fitted` (the logger's configuration
// with the template's settings in it) the screen could not show exactly or would refuse had the
// user entered it: the translated reason, "<setting>: <value> (<why>)". Other settings are not
// looked at. A scheduled start already past is no reason: the save refuses it, as it does a typed
// one. With `held` (the logger's own configuration) a value refused for the same reason there is
// the logger's own, which the template changes nothing about: it is not named.
QMap<QString, QString> refused(const DeviceConfig& fitted, const QStringList& keys,
                               const UsbConfigLogger& logger, const QDateTime& now,
                               const DeviceConfig* held = nullptr);

}  // namespace UsbTemplateValues
