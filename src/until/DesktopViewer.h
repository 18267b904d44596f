#pragma once

#include <QString>
#include <functional>

// Opens a file in the program the desktop chooses for it (xdg-open). Starting the launcher is
// not enough to know the file was opened: xdg-open starts fine and then ends with "no method
// available" when no viewer is installed, so its exit is watched and `failed` is called (on the
// main thread) when it reports that it could not open the file.
class DesktopViewer {
  public:
    // `launcher` empty: xdg-open from the PATH. `failed` is called when the launcher is missing,
    // cannot be started, crashes, or ends with one of its failure codes.
    static void open(const QString& file, std::function<void()> failed,
                     const QString& launcher = QString());
    // xdg-open's exit codes for "could not open": 1 bad arguments, 2 no such file, 3 a needed
    // tool is missing, 4 the action failed. Anything else is taken as the viewer's own ending
    // (in a plain X session xdg-open waits for the viewer and passes its status on).
    static bool launcherFailed(int exitCode);
};
