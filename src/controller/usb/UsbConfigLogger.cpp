/*
 * Copies a device's capability answers into a plain UsbConfigLogger snapshot, so the USB
 * configuration rules can be decided from data without keeping the device.
 */
#include "controller/usb/UsbConfigLogger.h"

#include "devices/Device.h"

// Every field of the struct is assigned here, so none of its default values survive. The result is
// a one-time copy, and later changes on the device do not reach it.
UsbConfigLogger UsbConfigLogger::from(const Device& device) {
    UsbConfigLogger logger;
    logger.deviceName = device.deviceName();
    logger.rules = device.modelRules();
    logger.deviceCapaticy = device.deviceCapaticy();
    logger.tempMax = device.tempMax();
    logger.tempMin = device.tempMin();
    // genConfig writes these values into alarm rows that the user switched off: alarmNoMax into
    // high rows and alarmNoMin into low rows.
    logger.alarmNoMax = device.alarmNoMax();
    logger.alarmNoMin = device.alarmNoMin();
    logger.hasHumidity = device.hasHumidity();
    logger.probeType = device.probeType();
    logger.isProbeTypeSet = device.isProbeTypeSet();
    logger.isDisposable = device.isDisposable();
    logger.isAllowSetCofnig = device.isAllowSetCofnig();
    logger.isSupportPassowrd = device.isSupportPassowrd();
    logger.isSupportCSV = device.isSupportCSV();
    logger.isSupportOnlyChinesepdf = device.isSupportOnlyChinesepdf();
    logger.isLedFlashing = device.isLedFlashing();
    logger.isSupportShowTime = device.isSupportShowTime();
    logger.isSupportRecordMode = device.isSupportRecordMode();
    logger.isSupportMultiBoot = device.isSupportMultiBoot();
    logger.isSupportLoopWhenFull = device.isSupportLoopWhenFull();
    logger.isRemoveRecordMode = device.isRemoveRecordMode();
    logger.isRemoveShowTime = device.isRemoveShowTime();
    return logger;
}
