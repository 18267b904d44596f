#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include "controller/common/configuration/ConfigurationScreen.h"

class DeviceConfig;

// The settings a configuration template carries, as the user knows them: each is one control (or
// a few that belong together) of a configuration screen and the configuration fields it writes.
// A template sets a setting on a logger only where the logger it came from has it and the logger
// it is loaded for offers it; everything else stays as the logger holds it, and the user is told
// which settings were left out. The same rule keeps a save to what the user changed.
namespace TemplateSettings {

using Kind = ConfigurationScreen::Kind;

// The keys of every setting one kind of screen can offer (what a screen's offeredSettings()
// answers a subset of).
QStringList keys(Kind kind);
// The setting's name in the words of the screen of `kind`, untranslated.
const char* label(const QString& key, Kind kind);

// The kind of screen a template was exported from: a serial screen's unit codes (0x13 / 0x31) or
// its station number tell it; anything else came from a USB screen.
Kind sourceKind(const DeviceConfig& tmpl);

// The export's half of the rule: removes from a template every setting the screen it is
// exported from does not offer (`offered`), so the file holds only what that logger has. A
// serial template also loses the alarm rows, delays and zone types its screen only fills in and
// the station number, which addresses one logger and is no setting to copy.
void keepOffered(DeviceConfig& tmpl, Kind kind, const QSet<QString>& offered);

// What loading a template changed and what it did not.
struct Fit {
    QStringList applied;        // keys of the settings taken from the template
    QStringList leftOut;        // keys the template holds that this logger does not offer
    QStringList notInTemplate;  // keys this logger offers that the template does not hold
};

// The import's half: `target` holds the logger's configuration as the screen shows it and takes
// the template's value of every setting the template holds and `offered` (the target screen's
// offer) contains, translated where the two kinds of logger code it differently; every other
// field keep's the logger's value. Settings whose codes mean different things on the two kinds
// (units, tones, delays, display times) and alarm rows of the other kind are left out; a
// calibration crossing kinds is converted into the logger's unit. The second channel (humidity,
// or a second temperature probe on serial loggers with sensor type 21 or 23) is taken only where
// it means the same on both.
Fit fit(const DeviceConfig& tmpl, DeviceConfig& target, Kind targetKind,
        const QSet<QString>& offered);

// The lines the import adds to its message: the settings left out and those kept because the
// template does not hold them, in the target screen's words (translated). Empty when nothing was
// left out.
QString describe(const Fit& fit, Kind targetKind);

}  // namespace TemplateSettings
