#include "devices/com/ComPortScan.h"

#include <QByteArray>
#include <cstdio>
#include <mutex>
#include <set>
#include <utility>

namespace {

struct ScanMemory {
    std::mutex mutex;
    std::set<QString> noLogger;                  // ports that answered as no logger
    std::set<std::pair<QString, QString>> said;  // (port, cause) lines written
    ComPortScan::LineSink sink;
};

ScanMemory& memory() {
    static ScanMemory instance;
    return instance;
}

// Writes the line for (path, cause) unless it was written already.
void sayOnce(const QString& path, const QString& cause) {
    ComPortScan::LineSink sink;
    {
        ScanMemory& m = memory();
        std::lock_guard lock(m.mutex);
        if (!m.said.insert({path, cause}).second) return;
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
    return m.noLogger.count(path) == 0;
}

void ComPortScan::answeredNoLogger(const QString& path, const QString& cause) {
    {
        ScanMemory& m = memory();
        std::lock_guard lock(m.mutex);
        m.noLogger.insert(path);
    }
    sayOnce(path, cause);
}

void ComPortScan::skipped(const QString& path, const QString& cause) {
    sayOnce(path, cause);
}

void ComPortScan::portArrived(const QString& path) {
    ScanMemory& m = memory();
    std::lock_guard lock(m.mutex);
    m.noLogger.erase(path);
    std::erase_if(m.said, [&path](const auto& entry) { return entry.first == path; });
}

void ComPortScan::forgetAll() {
    ScanMemory& m = memory();
    std::lock_guard lock(m.mutex);
    m.noLogger.clear();
    m.said.clear();
}

void ComPortScan::setLineSink(LineSink sink) {
    ScanMemory& m = memory();
    std::lock_guard lock(m.mutex);
    m.sink = std::move(sink);
}
