#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Reads a file the user chose (an archive, a template) without trusting what the path names.
// Only a regular file is read: a FIFO would block the program forever and a device such as
// /dev/zero would be read until memory runs out. The file is opened without blocking and
// checked on the open descriptor, so the path cannot be swapped between check and read, and no
// more than `limit` + 1 bytes are ever read: a file that turns out longer is refused.
class RegularFileReader {
  public:
    // The whole file, or nothing when it is refused; `error` then says why (for the log).
    static std::optional<QByteArray> read(const QString& path, qint64 limit,
                                          QString* error = nullptr);
};
