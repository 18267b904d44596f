#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// What the user is told when a logger's device node exists but may not be opened. Without the
// udev rules shipped with the program, hidraw nodes and USB-serial bridges belong to root, so a
// normal user's open fails with "permission denied" and the logger seems not to be there.
class DeviceAccess {
  public:
    // The rules file's name.
    static constexpr const char* kRulesFileName = "70-quillmere.rules";

    // Whether an open that failed with this errno failed for lack of permission.
    static bool isPermissionError(int error);
    // The shell command that installs `rulesFile` (a full path) and applies it.
    static QString installCommand(const QString& rulesFile);
    // The hint for the node at `path`: which rules file to install and how.
    static QString permissionHint(const QString& path);
    // Writes the hint to the diagnostics when `error` is a permission error, and tells the
    // listener (if any) the node's path.
    static void reportOpenFailure(const QString& path, int error);

    // The first of `candidates` that is a file, as an absolute path; else the first candidate.
    static QString locateRulesFile(const QStringList& candidates);
    // Where the program's rules file is: beside an installed program (share/quillmere/udev),
    // in the source tree of a build, or where the rules are installed.
    static QString rulesFile();

    // Called with the node's path when an open fails for lack of permission, on the thread of
    // the open (any thread). An empty function removes the listener.
    using PermissionListener = std::function<void(const QString& path)>;
    static void setPermissionListener(PermissionListener listener);
};
