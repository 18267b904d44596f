#pragma once

#include <QByteArray>
#include <ctime>

#include "base/DateHelper.h"

// Switches the process's local time zone for the lifetime of the object (TZ + tzset) and puts
// the previous one back. Logger dates are local civil times: running their tests in a zone away
// from UTC (with a half-hour offset) shows a date taken as UTC or a cached offset at once.
class ScopedLocalZone {
  public:
    explicit ScopedLocalZone(const char* zone) {
        hadTz_ = qEnvironmentVariableIsSet("TZ");
        oldTz_ = qgetenv("TZ");
        qputenv("TZ", zone);
        apply();
    }
    ~ScopedLocalZone() {
        if (hadTz_) {
            qputenv("TZ", oldTz_);
        } else {
            qunsetenv("TZ");
        }
        apply();
    }
    ScopedLocalZone(const ScopedLocalZone&) = delete;
    ScopedLocalZone& operator=(const ScopedLocalZone&) = delete;

  private:
    static void apply() {
        tzset();
        DateHelper::resetLocalZoneCache();
    }

    bool hadTz_ = false;
    QByteArray oldTz_;
};
