/*
 * Routes audit entries to one process-wide writer function: setWriter swaps it in under a mutex
 * and returns the previous one, and record copies it under that mutex, then calls the copy
 * unlocked. With no writer installed, record logs the entry as critical and returns false.
 */
#include "base/AuditRecorder.h"

#include <QUuid>
#include <QtDebug>
#include <mutex>
#include <utility>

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

AuditRecorder::Writer AuditRecorder::setWriter(Writer writer) {
    std::lock_guard lock(writerMutex());
    return std::exchange(installedWriter(), std::move(writer));
}

bool AuditRecorder::record(int opttype, int type, const QString& detail) {
    Writer writer;
    {
        std::lock_guard lock(writerMutex());
        writer = installedWriter();
    }
    if (!writer) {
        qCritical().nospace() << "audit: no writer installed, entry not recorded (operation "
                              << opttype << ", type " << type << "): " << detail;
        return false;
    }
    // Called outside the lock: the writer takes locks of its own.
    writer(opttype, type, detail);
    return true;
}

const QString& AuditRecorder::runId() {
    // Made once, on the first call, and the same for the rest of the process.
    static const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return id;
}
