#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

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

// Where a template came from. A template written by this program records its kind and model;
// an older file is known only by the keys it holds.
struct Origin {
    Kind kind = Kind::Usb;
    QString model;          // the source logger's model name; empty when not recorded
    bool recorded = false;  // the file records its kind (else it is an old template)
};
// The origin a template file records, or, for a file that records none, the kind its set of
// keys shows (never a value: a logger may hold any code). None when the keys show no kind.
std::optional<Origin> origin(const DeviceConfig& tmpl);
// Records the origin in a template about to be written.
void recordOrigin(DeviceConfig& tmpl, Kind kind, const QString& model);

// The export's half of the rule: removes from a template every setting the screen it is
// exported from does not offer (`offered`), so the file holds only what that logger has. A
// serial template also loses the alarm rows, delays and zone types its screen only fills in and
// the station number, which addresses one logger and is no setting to copy; it keeps the sensor
// type while it carries the second channel, since that says what the channel measures.
void keepOffered(DeviceConfig& tmpl, Kind kind, const QSet<QString>& offered);

// The logger a template is loaded for.
struct Target {
    Kind kind = Kind::Usb;
    QSet<QString> offered;   // the screen's offeredSettings()
    QList<int> sensorTypes;  // serial: the sensor types the screen lists for the model
};

// What loading a template changed and what it did not.
struct Fit {
    QStringList applied;        // keys of the settings taken from the template
    QStringList leftOut;        // keys the template holds that this logger does not take
    QStringList notInTemplate;  // keys this logger offers that the template does not hold
    bool oldTemplate = false;   // the file records no origin
    QStringList notFromOld;     // keys an old template holds that were not taken from it
    // Settings whose template value this logger cannot take, each with the reason (translated,
    // naming the setting).
    QList<QPair<QString, QString>> refused;
};

// The import's half: `target` holds the logger's configuration as the screen shows it and takes
// the template's value of every setting the template holds and the target offers, translated
// where the two kinds of logger code it differently; every other field keeps the logger's value.
// Settings whose codes mean different things on the two kinds (tones, delays, display times) and
// alarm rows of the other kind are left out. Every temperature travels with its unit: one is
// converted into the unit the logger ends up with, and one whose unit is not known is refused.
// The second channel (humidity, or a second temperature probe on serial loggers with sensor type
// 21 or 23) is taken only where it measures the same on both, judged by the sensor type the
// logger ends up with. From an old template only the settings every model of its kind has are
// taken. `refused` (key → reason) are kept as the logger holds them and reported so.
Fit fit(const DeviceConfig& tmpl, const Origin& origin, DeviceConfig& target,
        const Target& targetLogger, const QMap<QString, QString>& refused = {});

// The lines the import adds to its message, in the target screen's words (translated): an old
// template and what was not taken from it, the settings left out, the settings refused with their
// reasons, and those kept because the template does not hold them. Each setting is named once.
// Empty when there is nothing to say.
QString describe(const Fit& fit, Kind targetKind);

}  // namespace TemplateSettings
