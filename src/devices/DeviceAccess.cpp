/*
 * Turns a failed open of a device node into advice. When errno is EACCES or EPERM,
 * reportOpenFailure builds a hint, writes it with qWarning and hands the node's path to one
 * process-wide listener. The hint depends on where the rules file turns up: rules() searches the
 * folders udev reads first, then copies near the executable, and permissionHint picks its wording
 * from that. The listener sits in a function-local static guarded by its own mutex, so
 * setPermissionListener and reportOpenFailure may run on different threads.
 */
#include "devices/DeviceAccess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QtDebug>
#include <cerrno>
#include <mutex>

namespace {
// Function-local statics are built on first use, so the mutex and slot exist whichever thread or
// static initializer reaches them first.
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

QString DeviceAccess::applyCommand() {
    return QStringLiteral("sudo udevadm control --reload && sudo udevadm trigger");
}

// Picks one of three texts. Rules found in /etc/udev/rules.d give inForce true, so the user is
// told to apply them. Rules found only beside the program give the install command for that exact
// path. With no file found, only the bare file name can be given.
QString DeviceAccess::permissionHint(const QString& path, const Rules& rules) {
    if (rules.inForce)
        return QStringLiteral(
                   "no permission to open %1 although the udev rules %2 are installed: apply them "
                   "(%3) and plug the logger in again, or log out and in again at this seat")
            .arg(path, rules.file, applyCommand());
    if (rules.file.isEmpty())
        return QStringLiteral(
                   "no permission to open %1: the udev rules %2 were not found; install the "
                   "program's package, which puts them in place, then plug the logger in again")
            .arg(path, QString::fromLatin1(kRulesFileName));
    return QStringLiteral(
               "no permission to open %1: install the udev rules %2 (%3), then plug the "
               "logger in again")
        .arg(path, rules.file, installCommand(rules.file));
}

QString DeviceAccess::permissionHint(const QString& path) {
    return permissionHint(path, rules());
}

void DeviceAccess::reportOpenFailure(const QString& path, int error) {
    if (!isPermissionError(error)) return;
    qWarning().noquote() << permissionHint(path);
    // The listener is copied out under the lock and called after the lock is released. A listener
    // that calls setPermissionListener therefore does not block on this non-recursive mutex, and a
    // concurrent replacement cannot destroy the function while it runs.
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

DeviceAccess::Rules DeviceAccess::locateRules(const QStringList& udevDirs,
                                              const QStringList& copies) {
    const QString name = QString::fromLatin1(kRulesFileName);
    // The first hit wins, in the order the folders are given.
    for (const QString& dir : udevDirs) {
        const QFileInfo file(QDir(dir).filePath(name));
        // cleanPath removes ".." segments from relative candidates, e.g.
        // /opt/x/bin/../lib/udev/rules.d/<name> becomes /opt/x/lib/udev/rules.d/<name>.
        if (file.isFile()) return {QDir::cleanPath(file.absoluteFilePath()), true};
    }
    for (const QString& candidate : copies) {
        const QFileInfo file(candidate);
        if (file.isFile()) return {QDir::cleanPath(file.absoluteFilePath()), false};
    }
    // An empty file with inForce false, which permissionHint reports as "not found".
    return {};
}

QStringList DeviceAccess::udevRuleDirs() {
    return {QStringLiteral("/etc/udev/rules.d"), QStringLiteral("/run/udev/rules.d"),
            QStringLiteral("/usr/lib/udev/rules.d"), QStringLiteral("/lib/udev/rules.d")};
}

DeviceAccess::Rules DeviceAccess::rules() {
    const QString name = QString::fromLatin1(kRulesFileName);
    QStringList copies;
    // applicationDirPath needs an application object; without one, only the udev folders are
    // searched.
    if (QCoreApplication::instance()) {
        const QDir program(QCoreApplication::applicationDirPath());
        // Installed under another prefix (/usr/local, /opt/...), which udev does not read.
        copies << program.filePath(QStringLiteral("../lib/udev/rules.d/") + name)
               // A build inside the source tree.
               << program.filePath(QStringLiteral("../udev/") + name);
    }
    return locateRules(udevRuleDirs(), copies);
}
