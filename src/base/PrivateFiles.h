#pragma once

#include <QString>
#include <QStringList>

// The program's data and settings hold accounts, the audit trail and mail passwords: they are
// for the user alone. Folders are made owner-only (0700) and files owner read-write (0600),
// also when an earlier version left them readable by everybody.
class PrivateFiles {
  public:
    // Creates `folder` when absent and sets its mode to 0700.
    static bool secureFolder(const QString& folder);
    // Sets 0600 on each of `files` that exists.
    static bool secureFiles(const QStringList& files);
    // The store at `databasePath` (with its -wal and -shm) and the settings file, with their
    // folders. An absent store or settings file is created empty and private, so SQLite's own
    // files, which take the store's mode, and the settings' later saves are private too.
    static bool secureApplicationFiles(const QString& databasePath, const QString& settingsPath);
};
