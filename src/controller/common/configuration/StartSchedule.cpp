#include "controller/common/configuration/StartSchedule.h"

#include "base/DateHelper.h"
#include "devices/DeviceConfig.h"

namespace StartSchedule {

namespace {

constexpr int kScheduledStart = 2;

// The wall clock a stored date stands for, as a UTC date-time with the same fields.
QDateTime wallClockOf(const QDateTime& stored) {
    const DateHelper::LocalFields f = DateHelper::localFields(stored.toSecsSinceEpoch());
    return QDateTime(QDate(f.year, f.month, f.day), QTime(f.hour, f.minute, f.second),
                     QTimeZone::utc());
}

bool scheduled(const DeviceConfig& c) {
    return c.StartMode.value_or(0) == kScheduledStart;
}

// Whether the two start times stand for the same moment (compared as stored when either has no
// zone): a start time re-expressed in another zone is the same start time.
bool sameMoment(const DeviceConfig& a, const DeviceConfig& b) {
    const auto at = instant(a), bt = instant(b);
    if (at && bt) return *at == *bt;
    return !at && !bt && a.StartTime == b.StartTime;
}

}  // namespace

std::optional<int> zoneOffset(int timeZone, int timeZoneMin) {
    if (timeZone < 0 || timeZone > 23 || timeZoneMin < 0 || timeZoneMin > 59) return std::nullopt;
    const int minutes = timeZoneMin * 60;
    return timeZone <= 12 ? timeZone * 3600 + minutes : -((24 - timeZone) * 3600 + minutes);
}

std::optional<int> zoneOffset(const DeviceConfig& c) {
    if (!c.TimeZone) return std::nullopt;
    return zoneOffset(*c.TimeZone, c.TimeZoneMin.value_or(0));
}

QDateTime instantOf(const QDateTime& stored, int zoneSeconds) {
    return wallClockOf(stored).addSecs(-zoneSeconds);
}

std::optional<QDateTime> storedFor(const QDateTime& at, int zoneSeconds) {
    const QDateTime wall = at.toUTC().addSecs(zoneSeconds);
    const QDate d = wall.date();
    const QTime t = wall.time();
    return DateHelper::fromLocalFields(d.year(), d.month(), d.day(), t.hour(), t.minute(),
                                       t.second());
}

std::optional<QDateTime> instant(const DeviceConfig& c) {
    const auto zone = zoneOffset(c);
    if (!c.StartTime || !c.StartTime->isValid() || !zone) return std::nullopt;
    return instantOf(*c.StartTime, *zone);
}

void setInstant(DeviceConfig& c, const QDateTime& at) {
    const auto zone = zoneOffset(c);
    if (!zone || !at.isValid()) return;
    if (const auto stored = storedFor(at, *zone)) c.StartTime = *stored;
}

void keepUnedited(DeviceConfig& target, const DeviceConfig& edited, const DeviceConfig& shown) {
    // The start is one setting: the user's whole start (mode, delay and, when scheduled, the
    // moment) when any part of it was changed, else the logger's as it holds it now.
    const bool timeEdited = !sameMoment(edited, shown);
    const bool startEdited = edited.StartMode != shown.StartMode ||
                             edited.StartDelay != shown.StartDelay ||
                             (scheduled(edited) && timeEdited);
    const bool zoneEdited =
        edited.TimeZone != shown.TimeZone || edited.TimeZoneMin != shown.TimeZoneMin;
    const DeviceConfig& start = startEdited ? edited : target;
    const std::optional<QDateTime> at = instant(start);
    const std::optional<QDateTime> startTime = start.StartTime;
    // A start time no mode uses is no part of the start: it changes only where the user moved
    // it.
    const std::optional<QDateTime> unusedTime = timeEdited ? edited.StartTime : target.StartTime;
    target.StartMode = start.StartMode;
    target.StartDelay = start.StartDelay;
    if (zoneEdited) {
        target.TimeZone = edited.TimeZone;
        target.TimeZoneMin = edited.TimeZoneMin;
    }
    if (!scheduled(target)) {
        target.StartTime = unusedTime;
        return;
    }
    // A scheduled moment stays the same moment in whichever zone the logger now keeps.
    target.StartTime = startTime;
    if (at) setInstant(target, *at);
}

}  // namespace StartSchedule
