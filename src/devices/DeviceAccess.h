#pragma once

#include <QString>

// What the user is told when a logger's device node exists but may not be opened. Without the
// udev rules shipped with the program, hidraw nodes and USB-serial bridges belong to root, so a
// normal user's open fails with "permission denied" and the logger seems not to be there.
class DeviceAccess {
  public:
    // Whether an open that failed with this errno failed for lack of permission.
    static bool isPermissionError(int error);
    // The hint for the node at `path`: which rules file to install and how.
    static QString permissionHint(const QString& path);
    // Writes the hint to the diagnostics when `error` is a permission error.
    static void reportOpenFailure(const QString& path, int error);
};
