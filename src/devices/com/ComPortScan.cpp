#include "devices/com/ComPortScan.h"

#include <sys/stat.h>

#include <QByteArray>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>

namespace {

// Which node a path names now: its device number and the time its inode was made. A node that
// is made anew (a bridge plugged in again, a new pseudo-terminal that got a freed number) is
// another port, even under the same name.
using NodeStamp = std::tuple<unsigned long long, long long, long long>;

NodeStamp stampOf(const QString& path) {
    struct stat st {};
    if (::stat(path.toLocal8Bit().constData(), &st) != 0) return {};
    return {static_cast<unsigned long long>(st.st_rdev), static_cast<long long>(st.st_ctim.tv_sec),
            static_cast<long long>(st.st_ctim.tv_nsec)};
}

struct PortMemory {
    NodeStamp stamp;
    bool noLogger = false;
    std::set<QString> said;  // causes already written
};

struct ScanMemory {
    std::mutex mutex;
    std::map<QString, PortMemory> ports;
    ComPortScan::LineSink sink;
};

ScanMemory& memory() {
    static ScanMemory instance;
    return instance;
}

// What is known of the port at `path` as it is now (the mutex held): nothing once the node was
// made anew.
PortMemory& current(ScanMemory& m, const QString& path) {
    const NodeStamp stamp = stampOf(path);
    PortMemory& entry = m.ports[path];
    if (entry.stamp != stamp) entry = PortMemory{stamp, false, {}};
    return entry;
}

// Writes the line for the port and cause unless it was written already; `noLogger` also keeps
// the port from being probed again.
void note(const QString& path, const QString& cause, bool noLogger) {
    ComPortScan::LineSink sink;
    {
        ScanMemory& m = memory();
        std::lock_guard lock(m.mutex);
        PortMemory& entry = current(m, path);
        entry.noLogger = entry.noLogger || noLogger;
        if (!entry.said.insert(cause).second) return;
        sink = m.sink;
    }
    const QString line = QStringLiteral("quillmere: serial port %1 skipped: %2").arg(path, cause);
    if (sink) {
        sink(line);
    } else {
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    }
}

}  // namespace

bool ComPortScan::mayProbe(const QString& path) {
    ScanMemory& m = memory();
    std::lock_guard lock(m.mutex);
    return !current(m, path).noLogger;
}

void ComPortScan::answeredNoLogger(const QString& path, const QString& cause) {
    note(path, cause, true);
}

void ComPortScan::skipped(const QString& path, const QString& cause) {
    note(path, cause, false);
}

void ComPortScan::portArrived(const QString& path) {
    ScanMemory& m = memory();
    std::lock_guard lock(m.mutex);
    m.ports.erase(path);
}

void ComPortScan::forgetAll() {
    ScanMemory& m = memory();
    std::lock_guard lock(m.mutex);
    m.ports.clear();
}

void ComPortScan::setLineSink(LineSink sink) {
    ScanMemory& m = memory();
    std::lock_guard lock(m.mutex);
    m.sink = std::move(sink);
}
