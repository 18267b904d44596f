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

    // Where the program's rules are, as far as can be seen from here.
    struct Rules {
        // A rules file that exists (absolute path), or empty when none was found.
        QString file;
        // The file lies where udev reads rules: installing it again changes nothing; what helps
        // is applying it to the plugged node, or a new login at the seat.
        bool inForce = false;
    };

    // Whether an open that failed with this errno failed for lack of permission.
    static bool isPermissionError(int error);
    // The shell command that installs `rulesFile` (a full path) and applies it.
    static QString installCommand(const QString& rulesFile);
    // The shell command that applies rules already installed to the loggers plugged in now.
    static QString applyCommand();
    // The hint for the node at `path` (for the diagnostics): which rules file to install and
    // how, or, with the rules in force, what to do instead.
    static QString permissionHint(const QString& path, const Rules& rules);
    static QString permissionHint(const QString& path);
    // Writes the hint to the diagnostics when `error` is a permission error, and tells the
    // listener (if any) the node's path.
    static void reportOpenFailure(const QString& path, int error);

    // The rules among `udevDirs` (folders udev reads) are in force; else the first of `copies`
    // (full paths of files) that exists; else none.
    static Rules locateRules(const QStringList& udevDirs, const QStringList& copies);
    // Where the program's rules are: installed for udev, else beside the program (where
    // `cmake --install` puts them under its prefix, or in the source tree of a build).
    static Rules rules();
    // The folders udev reads rules from.
    static QStringList udevRuleDirs();

    // Called with the node's path when an open fails for lack of permission, on the thread of
    // the open (any thread). An empty function removes the listener.
    using PermissionListener = std::function<void(const QString& path)>;
    static void setPermissionListener(PermissionListener listener);
};
