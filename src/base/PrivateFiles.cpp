#include "base/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
constexpr QFileDevice::Permissions kFolderMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kFileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}  // namespace

bool PrivateFiles::secureFolder(const QString& folder) {
    if (folder.isEmpty()) return false;
    if (!QDir().mkpath(folder)) return false;
    return QFile::setPermissions(folder, kFolderMode);
}

bool PrivateFiles::secureFiles(const QStringList& files) {
    bool ok = true;
    for (const QString& path : files) {
        if (QFileInfo::exists(path)) ok = QFile::setPermissions(path, kFileMode) && ok;
    }
    return ok;
}

bool PrivateFiles::secureApplicationFiles(const QString& databasePath,
                                          const QString& settingsPath) {
    bool ok = true;
    if (!databasePath.isEmpty()) {
        ok = secureFolder(QFileInfo(databasePath).absolutePath()) && ok;
        if (!QFileInfo::exists(databasePath)) {
            QFile file(databasePath);
            // Created owner-only: an empty file is taken as a new store.
            ok = file.open(QIODevice::WriteOnly) && ok;
        }
        ok = secureFiles({databasePath, databasePath + QStringLiteral("-wal"),
                          databasePath + QStringLiteral("-shm"),
                          databasePath + QStringLiteral("-journal")}) &&
             ok;
    }
    if (!settingsPath.isEmpty()) {
        ok = secureFolder(QFileInfo(settingsPath).absolutePath()) && ok;
        if (!QFileInfo::exists(settingsPath)) {
            // Made now, owner-only: the settings' first save keeps the mode of the file it
            // replaces, where a file it made itself would be readable by everybody.
            QFile file(settingsPath);
            ok = file.open(QIODevice::WriteOnly) && ok;
        }
        ok = secureFiles({settingsPath}) && ok;
    }
    return ok;
}
