#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <vector>

// What the serial scans remember between one another, for the whole process.
//
// A port that was probed and answered as no logger (no answer to the handshake, no model code,
// a model code no logger has: some other device behind a listed bridge) is not probed again by
// later scans: every probe writes to whatever is behind it. It is probed again only when that
// port itself arrives again (its own hot-plug arrival: portArrived; a device node made anew
// under the same name counts as an arrival too) or when the user asks for a re-read
// (forgetAll).
//
// A port that stayed silent is probed again by later scans at most kSilentProbes times in all,
// kSilentSpacing apart; a port whose logger answered but could not be identified is named to the
// user (unidentified) and probed again only at the user's re-read or its own arrival.
//
// A port that is skipped leaves one line on standard error per port and cause, not one per scan:
// "quillmere: serial port /dev/ttyUSB0 skipped: <cause>". A cause that changes (another process
// holds it now) is a new line; an arrival of the port lets its lines be written again.
//
// Thread-safe: scans run on the scan queue, arrivals come on the main thread.
class ComPortScan {
  public:
    static constexpr int kSilentProbes = 3;
    static constexpr std::chrono::seconds kSilentSpacing{20};

    // Whether a scan may probe the port now (it is not remembered as no logger).
    static bool mayProbe(const QString& path);
    // The port was probed and gave no logger, for `cause`: skipped from now on (and said once).
    static void answeredNoLogger(const QString& path, const QString& cause);
    // The port could not be probed, for `cause` (in use, locked, no permission, the exchange
    // failed): said once, and tried again by the next scan.
    static void skipped(const QString& path, const QString& cause);
    // Nothing at all came back to the handshake within the time limit: a bridge with nothing
    // behind it, or a logger not yet awake. Said once; probed again by later scans only a few
    // times and some while apart (each probe costs a scan the whole time limit), and whenever
    // the user asks for a re-read.
    static void silent(const QString& path);
    // A logger was found on the port: what was learnt of earlier probes no longer holds.
    static void found(const QString& path);
    // Whether the port has not been probed since it arrived (or since the user's re-read): such
    // ports are probed first, so that a logger plugged in later waits for no older port.
    static bool isFresh(const QString& path);
    // The port arrived (a hot-plug arrival of its own): forgets what was learnt about it.
    static void portArrived(const QString& path);
    // The user asked for a re-read: every port may be probed again.
    static void forgetAll();

    // A port that gave no logger, so that the window can name it: a logger that answered the
    // handshake but could not be identified, its retries spent (a re-read asked by the user
    // probes it again); a device that answered as no logger; a port where nothing answered.
    struct Unidentified {
        enum class Kind { Logger, NotALogger, Silent };
        QString path;
        QString cause;
        Kind kind = Kind::Logger;
    };
    static void unidentifiedLogger(const QString& path, const QString& cause);
    // The ports that gave no logger since they arrived (or since the user's re-read), in the
    // order they were found so, while their node is the same.
    static std::vector<Unidentified> unidentified();
    // Whether a re-read asked by the user has a port to probe again: one that gave no logger
    // (stayed silent, failed its probe, answered as no logger or could not be identified).
    static bool hasPortsToProbeAgain();

    // Where the skip lines go (standard error unless replaced; an empty function restores it).
    using LineSink = std::function<void(const QString& line)>;
    static void setLineSink(LineSink sink);
};
