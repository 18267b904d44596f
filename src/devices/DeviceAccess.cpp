#include "devices/DeviceAccess.h"

#include <QtDebug>
#include <cerrno>

bool DeviceAccess::isPermissionError(int error) {
    return error == EACCES || error == EPERM;
}

QString DeviceAccess::permissionHint(const QString& path) {
    return QStringLiteral(
               "no permission to open %1: install the udev rules udev/70-quillmere.rules "
               "(sudo install -m 644 udev/70-quillmere.rules /etc/udev/rules.d/ && sudo udevadm "
               "control --reload && sudo udevadm trigger), then plug the logger in again")
        .arg(path);
}

void DeviceAccess::reportOpenFailure(const QString& path, int error) {
    if (isPermissionError(error)) qWarning().noquote() << permissionHint(path);
}
