#include "devices/DeviceAccess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QtDebug>
#include <cerrno>
#include <mutex>

namespace {
std::mutex& listenerMutex() {
    static std::mutex mutex;
    return mutex;
}
DeviceAccess::PermissionListener& listenerSlot() {
    static DeviceAccess::PermissionListener listener;
    return listener;
}
}  // namespace

bool DeviceAccess::isPermissionError(int error) {
    return error == EACCES || error == EPERM;
}

QString DeviceAccess::installCommand(const QString& rulesFile) {
    return QStringLiteral(
               "sudo install -m 644 '%1' /etc/udev/rules.d/ && sudo udevadm control --reload && "
               "sudo udevadm trigger")
        .arg(rulesFile);
}

QString DeviceAccess::permissionHint(const QString& path) {
    const QString rules = rulesFile();
    return QStringLiteral(
               "no permission to open %1: install the udev rules %2 (%3), then plug the "
               "logger in again")
        .arg(path, rules, installCommand(rules));
}

void DeviceAccess::reportOpenFailure(const QString& path, int error) {
    if (!isPermissionError(error)) return;
    qWarning().noquote() << permissionHint(path);
    PermissionListener listener;
    {
        std::lock_guard lock(listenerMutex());
        listener = listenerSlot();
    }
    if (listener) listener(path);
}

void DeviceAccess::setPermissionListener(PermissionListener listener) {
    std::lock_guard lock(listenerMutex());
    listenerSlot() = std::move(listener);
}

QString DeviceAccess::locateRulesFile(const QStringList& candidates) {
    for (const QString& candidate : candidates) {
        const QFileInfo file(candidate);
        if (file.isFile()) return QDir::cleanPath(file.absoluteFilePath());
    }
    return candidates.isEmpty() ? QString()
                                : QDir::cleanPath(QFileInfo(candidates.first()).absoluteFilePath());
}

QString DeviceAccess::rulesFile() {
    const QString name = QString::fromLatin1(kRulesFileName);
    QStringList candidates;
    if (QCoreApplication::instance()) {
        const QDir program(QCoreApplication::applicationDirPath());
        candidates << program.filePath(QStringLiteral("../share/quillmere/udev/") + name)
                   << program.filePath(QStringLiteral("../udev/") + name);
    }
    candidates << QStringLiteral("/usr/lib/udev/rules.d/") + name
               << QStringLiteral("/etc/udev/rules.d/") + name;
    return locateRulesFile(candidates);
}
