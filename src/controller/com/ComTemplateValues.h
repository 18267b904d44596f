#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "controller/com/ComConfigForm.h"

class DeviceConfig;

// Whether the values a template brings into a serial logger's configuration screen are values the
// screen could hold and the user could have entered. A template file may hold anything; shown as
// it is, a value no selector lists would be kept as an extra item and written raw (an interval of
// 10^9 s reaches the logger as its low bytes), and a limit the save would refuse had the user
// typed it would reach the logger unchecked. So each setting taken from a template passes what
// the selectors list and the checks of a save.
namespace ComTemplateValues {

// For each of `keys` (template setting keys) whose value in `fitted` (the logger's configuration
// with the template's settings in it) the screen could not show exactly or would refuse had the
// user entered it: the translated reason, "<setting>: <value> (<why>)". Other settings are not
// looked at. `sensorTypes` are the sensor types the screen lists for the logger's model. With
// `held` (the logger's own configuration) a value refused for the same reason there is the
// logger's own, which the template changes nothing about: it is not named.
QMap<QString, QString> refused(const DeviceConfig& fitted, const QStringList& keys,
                               const ComLoggerCapabilities& logger, const QList<int>& sensorTypes,
                               const DeviceConfig* held = nullptr);

}  // namespace ComTemplateValues
