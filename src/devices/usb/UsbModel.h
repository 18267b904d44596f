#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>

#include "devices/ModelRules.h"
#include "devices/usb/UsbDevice.h"

// The constant answers of one USB logger model. An answer left empty (std::nullopt) is not the
// model's own: the transport's (and so Device's) answer stands, exactly as for a model class that
// does not override the operation. Every model lists every answer, so its header reads as its row
// of the capability table.
struct UsbModelTraits {
    const char* className = "";   // the stored class name, also the C++ class name
    const char* deviceName = "";  // display name, UTF-8, blanks and dots as the logger shows
    // Ids of a chain entry; 0 for models that are reached only through a family.
    int vid = 0;
    int pid = 0;

    std::optional<int32_t> deviceCapaticy;
    std::optional<int32_t> tempMax;
    std::optional<int32_t> tempMin;
    std::optional<bool> hasHumidity;
    std::optional<int32_t> probeType;
    std::optional<bool> isProbeTypeSet;
    std::optional<bool> isSupportPassowrd;
    std::optional<bool> isSupportShadowData;
    std::optional<bool> isDisposable;
    std::optional<bool> isAutoDisconnect;
    std::optional<bool> isSupportFirmwareUpgrade;
    std::optional<bool> isSupportOnlyChinesepdf;
    std::optional<bool> isSupportShowTime;
    std::optional<bool> isLedFlashing;
    std::optional<bool> isSupportRecordMode;
    std::optional<bool> isSupportMultiBoot;
    std::optional<bool> isSupportLoopWhenFull;
    std::optional<bool> isRemoveShowTime;
    std::optional<bool> isRemoveRecordMode;
    std::optional<bool> isAllowSetCofnig;
    std::optional<int32_t> alarmNoMax;
    std::optional<int32_t> alarmNoMin;
    // What the program's rules do for this model.
    ModelRules rules;
};

// Opens a logger of one class at a HID path and reads it: the object, or null.
using UsbModelOpener = std::shared_ptr<UsbDevice> (*)(int pid, int vid, uint32_t locationID,
                                                      const char* path);

// The base of every USB model class: `Model` declares `static constexpr UsbModelTraits kTraits`
// and this base answers the capability operations from it; where the traits give no answer the
// transport's own is called (qualified, so not back through this override). A model class holds no
// data and does no input or output of its own; the transport does it all.
template <class Model>
class UsbModel : public UsbDevice {
  public:
    static constexpr int getVid() { return Model::kTraits.vid; }
    static constexpr int getPid() { return Model::kTraits.pid; }

    // A new logger of this model opened at `path` and read, or null.
    static std::shared_ptr<UsbDevice> open(int pid, int vid, uint32_t locationID,
                                           const char* path) {
        return openModel<Model>(pid, vid, locationID, path);
    }

    QString deviceName() const override { return QString::fromUtf8(Model::kTraits.deviceName); }
    int32_t deviceCapaticy() const override {
        return Model::kTraits.deviceCapaticy ? *Model::kTraits.deviceCapaticy
                                             : UsbDevice::deviceCapaticy();
    }
    int32_t tempMax() const override {
        return Model::kTraits.tempMax ? *Model::kTraits.tempMax : UsbDevice::tempMax();
    }
    int32_t tempMin() const override {
        return Model::kTraits.tempMin ? *Model::kTraits.tempMin : UsbDevice::tempMin();
    }
    bool hasHumidity() const override {
        return Model::kTraits.hasHumidity ? *Model::kTraits.hasHumidity : UsbDevice::hasHumidity();
    }
    int32_t probeType() const override {
        return Model::kTraits.probeType ? *Model::kTraits.probeType : UsbDevice::probeType();
    }
    bool isProbeTypeSet() const override {
        return Model::kTraits.isProbeTypeSet ? *Model::kTraits.isProbeTypeSet
                                             : UsbDevice::isProbeTypeSet();
    }
    bool isSupportPassowrd() const override {
        return Model::kTraits.isSupportPassowrd ? *Model::kTraits.isSupportPassowrd
                                                : UsbDevice::isSupportPassowrd();
    }
    bool isSupportShadowData() const override {
        return Model::kTraits.isSupportShadowData ? *Model::kTraits.isSupportShadowData
                                                  : UsbDevice::isSupportShadowData();
    }
    bool isDisposable() const override {
        return Model::kTraits.isDisposable ? *Model::kTraits.isDisposable
                                           : UsbDevice::isDisposable();
    }
    bool isAutoDisconnect() const override {
        return Model::kTraits.isAutoDisconnect ? *Model::kTraits.isAutoDisconnect
                                               : UsbDevice::isAutoDisconnect();
    }
    bool isSupportFirmwareUpgrade() const override {
        return Model::kTraits.isSupportFirmwareUpgrade ? *Model::kTraits.isSupportFirmwareUpgrade
                                                       : UsbDevice::isSupportFirmwareUpgrade();
    }
    bool isSupportOnlyChinesepdf() const override {
        return Model::kTraits.isSupportOnlyChinesepdf ? *Model::kTraits.isSupportOnlyChinesepdf
                                                      : UsbDevice::isSupportOnlyChinesepdf();
    }
    bool isSupportShowTime() const override {
        return Model::kTraits.isSupportShowTime ? *Model::kTraits.isSupportShowTime
                                                : UsbDevice::isSupportShowTime();
    }
    bool isLedFlashing() const override {
        return Model::kTraits.isLedFlashing ? *Model::kTraits.isLedFlashing
                                            : UsbDevice::isLedFlashing();
    }
    bool isSupportRecordMode() const override {
        return Model::kTraits.isSupportRecordMode ? *Model::kTraits.isSupportRecordMode
                                                  : UsbDevice::isSupportRecordMode();
    }
    bool isSupportMultiBoot() const override {
        return Model::kTraits.isSupportMultiBoot ? *Model::kTraits.isSupportMultiBoot
                                                 : UsbDevice::isSupportMultiBoot();
    }
    bool isSupportLoopWhenFull() const override {
        return Model::kTraits.isSupportLoopWhenFull ? *Model::kTraits.isSupportLoopWhenFull
                                                    : UsbDevice::isSupportLoopWhenFull();
    }
    bool isRemoveShowTime() const override {
        return Model::kTraits.isRemoveShowTime ? *Model::kTraits.isRemoveShowTime
                                               : UsbDevice::isRemoveShowTime();
    }
    bool isRemoveRecordMode() const override {
        return Model::kTraits.isRemoveRecordMode ? *Model::kTraits.isRemoveRecordMode
                                                 : UsbDevice::isRemoveRecordMode();
    }
    bool isAllowSetCofnig() const override {
        return Model::kTraits.isAllowSetCofnig ? *Model::kTraits.isAllowSetCofnig
                                               : UsbDevice::isAllowSetCofnig();
    }
    int32_t alarmNoMax() const override {
        return Model::kTraits.alarmNoMax ? *Model::kTraits.alarmNoMax : UsbDevice::alarmNoMax();
    }
    int32_t alarmNoMin() const override {
        return Model::kTraits.alarmNoMin ? *Model::kTraits.alarmNoMin : UsbDevice::alarmNoMin();
    }

    ModelRules modelRules() const override { return Model::kTraits.rules; }

    QStringList archiveClassHierarchy() const override {
        return {QString::fromLatin1(Model::kTraits.className), QStringLiteral("UsbDevice"),
                QStringLiteral("Device"), QStringLiteral("NSObject")};
    }
};
