#include "base/RegularFileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Closes the descriptor on every way out.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

std::optional<QByteArray> refuse(QString* error, const QString& why) {
    if (error) *error = why;
    return std::nullopt;
}

QString systemError(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

QString kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return QStringLiteral("a directory");
    if (S_ISFIFO(mode)) return QStringLiteral("a FIFO");
    if (S_ISCHR(mode)) return QStringLiteral("a character device");
    if (S_ISBLK(mode)) return QStringLiteral("a block device");
    if (S_ISSOCK(mode)) return QStringLiteral("a socket");
    return QStringLiteral("not a regular file");
}

}  // namespace

std::optional<QByteArray> RegularFileReader::read(const QString& path, qint64 limit,
                                                  QString* error) {
    if (error) error->clear();
    if (limit < 0) limit = 0;
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const QByteArray name = QFile::encodeName(path);
    Descriptor fd(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) return refuse(error, QStringLiteral("cannot open: ") + systemError(errno));

    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return refuse(error, QStringLiteral("cannot inspect: ") + systemError(errno));
    if (!S_ISREG(info.st_mode))
        return refuse(error, QStringLiteral("not a regular file (%1)").arg(kindOf(info.st_mode)));
    if (info.st_size > limit)
        return refuse(error, QStringLiteral("%1 bytes, more than the %2 bytes allowed")
                                 .arg(qint64(info.st_size))
                                 .arg(limit));

    // The size may change while reading (the file is still being written): read up to one byte
    // more than allowed to notice a file that outgrew the limit, in steps, so that memory grows
    // with what is really there rather than with the limit.
    QByteArray data;
    data.reserve(qsizetype(info.st_size) + 1);
    char chunk[64 * 1024];
    qint64 total = 0;
    while (total <= limit) {
        const qint64 wanted = std::min<qint64>(qint64(sizeof chunk), limit + 1 - total);
        const ssize_t got = ::read(fd.get(), chunk, size_t(wanted));
        if (got < 0) {
            if (errno == EINTR) continue;
            return refuse(error, QStringLiteral("cannot read: ") + systemError(errno));
        }
        if (got == 0) break;
        data.append(chunk, qsizetype(got));
        total += got;
    }
    if (total > limit)
        return refuse(error, QStringLiteral("more than the %1 bytes allowed").arg(limit));
    return data;
}
