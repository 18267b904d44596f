#include "base/AuditRecorder.h"

#include <QUuid>
#include <mutex>

namespace {

std::mutex& writerMutex() {
    static std::mutex mutex;
    return mutex;
}

AuditRecorder::Writer& installedWriter() {
    static AuditRecorder::Writer writer;
    return writer;
}

}  // namespace

void AuditRecorder::setWriter(Writer writer) {
    std::lock_guard lock(writerMutex());
    installedWriter() = std::move(writer);
}

void AuditRecorder::record(int opttype, int type, const QString& detail) {
    Writer writer;
    {
        std::lock_guard lock(writerMutex());
        writer = installedWriter();
    }
    // Called outside the lock: the writer takes locks of its own.
    if (writer) writer(opttype, type, detail);
}

const QString& AuditRecorder::runId() {
    static const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return id;
}
