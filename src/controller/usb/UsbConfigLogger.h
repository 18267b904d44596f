#pragma once

#include <QString>
#include <cstdint>

#include "devices/ModelRules.h"

class Device;

// The capability answers of one USB logger that its configuration screen depends on, copied
// into plain data so that the screen's rules can be decided (and tested) without a logger.
struct UsbConfigLogger {
    QString deviceName;
    ModelRules rules;  // the rules of the logger's model
    int32_t deviceCapaticy = 0;
    int32_t tempMax = 95;
    int32_t tempMin = -45;
    int32_t alarmNoMax = 300;
    int32_t alarmNoMin = -300;
    bool hasHumidity = false;
    int32_t probeType = 0;
    bool isProbeTypeSet = false;
    bool isDisposable = false;
    bool isAllowSetCofnig = true;
    bool isSupportPassowrd = false;
    bool isSupportCSV = false;
    bool isSupportOnlyChinesepdf = false;
    bool isLedFlashing = false;
    bool isSupportShowTime = false;
    bool isSupportRecordMode = true;
    bool isSupportMultiBoot = true;
    bool isSupportLoopWhenFull = true;
    bool isRemoveRecordMode = false;
    bool isRemoveShowTime = false;

    // The answers of `device` now (alarmNoMax/alarmNoMin follow its current configuration).
    static UsbConfigLogger from(const Device& device);
};
