#include "devices/usb/Nerin8.h"

QString Nerin8::deviceName() const {
    // Customised loggers carry their own product name, but only a name that still says what the
    // logger is may stand in for it. The model's rules stay its own whatever name it shows.
    const QString standard = QString::fromUtf8(kTraits.deviceName);
    const DeviceConfigPtr current = config();
    if (current->deviceProperties.value_or(0) > 1 && current->customizedProductModel &&
        current->customizedProductModel->contains(standard)) {
        return *current->customizedProductModel;
    }
    return standard;
}
