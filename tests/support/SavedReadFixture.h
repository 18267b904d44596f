#pragma once

#include <QByteArray>
#include <QString>

#include "model/DeviceLog.h"

namespace saved_read_fixture {

// A saved read whose archive is damaged: it starts like a binary property list and is not one.
inline DeviceLog corrupt(const QString& logid = QStringLiteral("X"),
                         const QString& logName = QStringLiteral("broken_1")) {
    DeviceLog row;
    row.logid = logid;
    row.logName = logName;
    row.data = QByteArray("bplist00 not really");
    return row;
}

}  // namespace saved_read_fixture
