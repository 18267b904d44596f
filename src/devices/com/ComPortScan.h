#pragma once

#include <QString>
#include <functional>

// What the serial scans remember between one another, for the whole process.
//
// A port that was probed and answered as no logger (no answer to the handshake, no model code,
// a model code no logger has: some other device behind a listed bridge) is not probed again by
// later scans: every probe writes to whatever is behind it. It is probed again only when that
// port itself arrives again (its own hot-plug arrival: portArrived; a device node made anew
// under the same name counts as an arrival too) or when the user asks for a re-read
// (forgetAll).
//
// A port that is skipped leaves one line on standard error per port and cause, not one per scan:
// "quillmere: serial port /dev/ttyUSB0 skipped: <cause>". A cause that changes (another process
// holds it now) is a new line; an arrival of the port lets its lines be written again.
//
// Thread-safe: scans run on the scan queue, arrivals come on the main thread.
class ComPortScan {
  public:
    // Whether a scan may probe the port now (it is not remembered as no logger).
    static bool mayProbe(const QString& path);
    // The port was probed and gave no logger, for `cause`: skipped from now on (and said once).
    static void answeredNoLogger(const QString& path, const QString& cause);
    // The port could not be probed, for `cause` (in use, locked, no permission): said once, and
    // tried again by the next scan.
    static void skipped(const QString& path, const QString& cause);
    // The port arrived (a hot-plug arrival of its own): forgets what was learnt about it.
    static void portArrived(const QString& path);
    // The user asked for a re-read: every port may be probed again.
    static void forgetAll();

    // Where the skip lines go (standard error unless replaced; an empty function restores it).
    using LineSink = std::function<void(const QString& line)>;
    static void setLineSink(LineSink sink);
};
