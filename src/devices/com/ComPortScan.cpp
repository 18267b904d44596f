#include "devices/com/ComPortScan.h"

#include <sys/stat.h>

#include <QByteArray>
#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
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
    bool probed = false;  // since it arrived or since the user's re-read
    bool held = false;    // a logger was found on it
    int silentProbes = 0;
    std::chrono::steady_clock::time_point lastSilent{};
    // Why it gave no logger, while that holds.
    std::optional<ComPortScan::Unidentified> unidentified;
    uint64_t order = 0;      // when it was found unidentified
    std::set<QString> said;  // causes already written
};

struct ScanMemory {
    std::mutex mutex;
    std::map<QString, PortMemory> ports;
    uint64_t unidentifiedOrder = 0;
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
    if (entry.stamp != stamp) {
        entry = PortMemory{};
        entry.stamp = stamp;
    }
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
        entry.probed = true;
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

void remember(const QString& path, const QString& cause, ComPortScan::Unidentified::Kind kind) {
    ScanMemory& m = memory();
    std::lock_guard lock(m.mutex);
    PortMemory& entry = current(m, path);
    if (!entry.unidentified) entry.order = ++m.unidentifiedOrder;
    entry.unidentified = ComPortScan::Unidentified{path, cause, kind};
}

}  // namespace

bool ComPortScan::mayProbe(const QString& path) {
    ScanMemory& m = memory();
    std::lock_guard lock(m.mutex);
    const PortMemory& entry = current(m, path);
    if (entry.noLogger ||
        (entry.unidentified && entry.unidentified->kind == Unidentified::Kind::Logger))
        return false;
    if (entry.silentProbes == 0) return true;
    return entry.silentProbes < kSilentProbes &&
           std::chrono::steady_clock::now() >= entry.lastSilent + kSilentSpacing;
}

void ComPortScan::found(const QString& path) {
    ScanMemory& m = memory();
    std::lock_guard lock(m.mutex);
    PortMemory& entry = current(m, path);
    const NodeStamp stamp = entry.stamp;
    entry = PortMemory{};
    entry.stamp = stamp;
    entry.probed = true;
    entry.held = true;
}

bool ComPortScan::isFresh(const QString& path) {
    ScanMemory& m = memory();
    std::lock_guard lock(m.mutex);
    return !current(m, path).probed;
}

void ComPortScan::silent(const QString& path) {
    {
        ScanMemory& m = memory();
        std::lock_guard lock(m.mutex);
        PortMemory& entry = current(m, path);
        ++entry.silentProbes;
        entry.lastSilent = std::chrono::steady_clock::now();
    }
    remember(path, QStringLiteral("no answer in time"), Unidentified::Kind::Silent);
    note(path, QStringLiteral("no answer in time"), false);
}

void ComPortScan::unidentifiedLogger(const QString& path, const QString& cause) {
    remember(path, cause, Unidentified::Kind::Logger);
    note(path, QStringLiteral("a logger answered but could not be identified: %1").arg(cause),
         false);
}

std::vector<ComPortScan::Unidentified> ComPortScan::unidentified() {
    ScanMemory& m = memory();
    std::lock_guard lock(m.mutex);
    std::vector<std::pair<uint64_t, Unidentified>> found;
    for (auto& [path, entry] : m.ports) {
        if (current(m, path).unidentified) found.push_back({entry.order, *entry.unidentified});
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Unidentified> out;
    for (auto& item : found) out.push_back(std::move(item.second));
    return out;
}

bool ComPortScan::hasPortsToProbeAgain() {
    ScanMemory& m = memory();
    std::lock_guard lock(m.mutex);
    for (auto& [path, entry] : m.ports) {
        // A node that was there and is gone now (the bridge was pulled out) is no port.
        if (entry.stamp != NodeStamp{} && stampOf(path) == NodeStamp{}) continue;
        const PortMemory& now = current(m, path);
        if (now.probed && !now.held) return true;
    }
    return false;
}

void ComPortScan::answeredNoLogger(const QString& path, const QString& cause) {
    remember(path, cause, Unidentified::Kind::NotALogger);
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
