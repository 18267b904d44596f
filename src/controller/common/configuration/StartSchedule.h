#pragma once

#include <QDateTime>
#include <QTimeZone>
#include <optional>

class DeviceConfig;

// A USB logger's start: its mode, delay, scheduled time and zone only mean something together.
// The logger keeps the scheduled start as a wall clock of its own zone, so the moment it stands
// for is that wall clock less the zone's offset.
//
// DeviceConfig::StartTime holds that wall clock the way the configuration codec hands dates
// over: as the moment whose local civil time on this computer has the wall clock's fields. The
// functions here read and write it only through those fields, so the computer's own zone (its
// summer time included) never moves a start.
namespace StartSchedule {

// The offset from UTC, in seconds, of the zone the TimeZone code (0..12 east of UTC, 13..23
// west) and the TimeZoneMin minutes (in the hour's direction) select; none for codes outside
// those ranges.
std::optional<int> zoneOffset(int timeZone, int timeZoneMin);
// The same for a configuration's codes (an absent minute code is 0); none without a TimeZone.
std::optional<int> zoneOffset(const DeviceConfig& c);

// The moment (UTC) a stored start time stands for in the zone `zoneSeconds` east of UTC.
QDateTime instantOf(const QDateTime& stored, int zoneSeconds);
// The stored start time for `instant` in the zone `zoneSeconds` east of UTC; none when its wall
// clock is no date of years 1 to 9999.
std::optional<QDateTime> storedFor(const QDateTime& instant, int zoneSeconds);

// The moment (UTC) the configuration's StartTime stands for in its zone; none without a start
// time or a zone.
std::optional<QDateTime> instant(const DeviceConfig& c);

// Sets StartTime to the wall clock `instant` reads in the configuration's zone. Without a zone
// the configuration is left as it is.
void setInstant(DeviceConfig& c, const QDateTime& instant);

// The save's rule for the start settings (StartMode, StartDelay, StartTime, TimeZone,
// TimeZoneMin): `target` (the logger's configuration) takes the user's start (mode, delay,
// scheduled moment) where `edited` differs from `shown`, and the user's zone where that was
// changed; otherwise it keeps its own, so a start the logger was given meanwhile stays. A
// scheduled moment is then written in the resulting zone: changing the zone alone keeps it. A
// start time that the resulting mode does not use changes only where the user moved it.
void keepUnedited(DeviceConfig& target, const DeviceConfig& edited, const DeviceConfig& shown);

}  // namespace StartSchedule
