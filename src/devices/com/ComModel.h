#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "devices/DictEntry.h"
#include "devices/ModelRules.h"
#include "devices/com/ComDevice.h"

// The sensor types a serial model offers in its configuration screen.
struct ComSensorFilter {
    std::array<int, 3> kept{};
    std::size_t keptCount = 0;
    // The second two-probe type (23) is offered too when the logger speaks the newer sensor
    // protocol (versionSensor).
    bool with23OnVersionSensor = false;
};

// The constant answers of one serial logger model. An answer left empty (std::nullopt) is not the
// model's own: the transport's (and so Device's) answer stands.
struct ComModelTraits {
    const char* className = "";   // the stored class name, also the C++ class name
    const char* deviceName = "";  // display name
    int code = 0;                 // the model code the logger reports (byte 3 of its setting reply)
    std::optional<int32_t> deviceCapaticy;
    std::optional<bool> hasHumidity;
    std::optional<int32_t> probeType;
    std::optional<bool> isSupportAdditional;
    std::optional<bool> isSuportDoubleTemp;
    std::optional<bool> enableFormat;
    std::optional<int> getCountPerGroup;
    std::optional<ComSensorFilter> sensorFilter;
    // What the program's rules do for this model.
    ModelRules rules;
};

// The base of every serial model class: `Model` declares `static constexpr ComModelTraits
// kTraits` and this base answers from it. No data and no I/O of its own.
template <class Model>
class ComModel : public ComDevice {
  public:
    // A new, unconnected logger object of this model (the scan hands it the port).
    static std::shared_ptr<ComDevice> create() { return std::make_shared<Model>(); }

    QString deviceName() const override { return QString::fromUtf8(Model::kTraits.deviceName); }
    int32_t deviceCapaticy() const override {
        return Model::kTraits.deviceCapaticy ? *Model::kTraits.deviceCapaticy
                                             : ComDevice::deviceCapaticy();
    }
    bool hasHumidity() const override {
        return Model::kTraits.hasHumidity ? *Model::kTraits.hasHumidity : ComDevice::hasHumidity();
    }
    int32_t probeType() const override {
        return Model::kTraits.probeType ? *Model::kTraits.probeType : ComDevice::probeType();
    }
    bool isSupportAdditional() const override {
        return Model::kTraits.isSupportAdditional ? *Model::kTraits.isSupportAdditional
                                                  : ComDevice::isSupportAdditional();
    }
    bool isSuportDoubleTemp() const override {
        return Model::kTraits.isSuportDoubleTemp ? *Model::kTraits.isSuportDoubleTemp
                                                 : ComDevice::isSuportDoubleTemp();
    }
    bool enableFormat() const override {
        return Model::kTraits.enableFormat ? *Model::kTraits.enableFormat
                                           : ComDevice::enableFormat();
    }
    int getCountPerGroup() const override {
        return Model::kTraits.getCountPerGroup ? *Model::kTraits.getCountPerGroup
                                               : ComDevice::getCountPerGroup();
    }

    // For "sensor", the entries whose value this model offers, in their given order; any other
    // key's entries unchanged.
    QList<DictEntry> filterDict(const QString& key, const QList<DictEntry>& dicts) const override {
        const auto& filter = Model::kTraits.sensorFilter;
        if (!filter || key != QLatin1String("sensor")) return ComDevice::filterDict(key, dicts);
        const bool with23 = filter->with23OnVersionSensor && versionSensor();
        QList<DictEntry> kept;
        for (const DictEntry& entry : dicts) {
            bool offered = with23 && entry.value == 23;
            for (std::size_t i = 0; i < filter->keptCount && !offered; ++i) {
                offered = entry.value == filter->kept[i];
            }
            if (offered) kept.append(entry);
        }
        return kept;
    }

    ModelRules modelRules() const override { return Model::kTraits.rules; }

    QStringList archiveClassHierarchy() const override {
        return {QString::fromLatin1(Model::kTraits.className), QStringLiteral("ComDevice"),
                QStringLiteral("Device"), QStringLiteral("NSObject")};
    }
};
