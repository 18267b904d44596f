#include "SingleInstance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QLockFile>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <optional>

namespace {
Q_LOGGING_CATEGORY(lcInstance, "quillmere.instance")
constexpr char kActivate[] = "activate\n";

// The address of the socket file at `path`; none when the path is too long for one.
std::optional<sockaddr_un> socketAddress(const QString& path) {
    const QByteArray file = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (file.size() >= static_cast<qsizetype>(sizeof(address.sun_path))) return std::nullopt;
    std::memcpy(address.sun_path, file.constData(), static_cast<size_t>(file.size()));
    return address;
}
}  // namespace

SingleInstance::Descriptor::~Descriptor() {
    if (fd >= 0) ::close(fd);
}

SingleInstance::SingleInstance(const QString& folder, QObject* parent)
    : QObject(parent),
      folder_(folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                               : folder) {}

SingleInstance::~SingleInstance() {
    if (server_) ::unlink(QFile::encodeName(socketPath()).constData());
}

QString SingleInstance::lockPath() const {
    return QDir(folder_).filePath(QStringLiteral("quillmere.lock"));
}

QString SingleInstance::socketPath() const {
    return QDir(folder_).filePath(QStringLiteral("quillmere.socket"));
}

bool SingleInstance::start(std::chrono::milliseconds wait) {
    QDir().mkpath(folder_);
    lock_ = std::make_unique<QLockFile>(lockPath());
    const std::optional<sockaddr_un> address = socketAddress(socketPath());
    // A lock left by a copy that crashed names a process that no longer runs: QLockFile takes
    // it over.
    if (lock_->tryLock(static_cast<int>(wait.count()))) {
        const QByteArray file = QFile::encodeName(socketPath());
        ::unlink(file.constData());  // a socket file left by a crashed copy
        auto server = std::make_unique<Descriptor>(
            ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        const bool listening = address && server->fd >= 0 &&
                               ::bind(server->fd, reinterpret_cast<const sockaddr*>(&*address),
                                      sizeof(*address)) == 0 &&
                               ::chmod(file.constData(), S_IRUSR | S_IWUSR) == 0 &&
                               ::listen(server->fd, 8) == 0;
        if (!listening) {
            qCWarning(lcInstance) << "cannot listen on" << socketPath()
                                  << (address ? std::strerror(errno) : "path too long");
            return true;
        }
        server_ = std::move(server);
        serverNotifier_ = std::make_unique<QSocketNotifier>(server_->fd, QSocketNotifier::Read);
        connect(serverNotifier_.get(), &QSocketNotifier::activated, this,
                [this] { acceptPeers(); });
        return true;
    }
    lock_.reset();
    const Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // The first copy's socket takes the connection and the few bytes at once (its backlog).
    if (address && socket.fd >= 0 &&
        ::connect(socket.fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0 &&
        ::send(socket.fd, kActivate, sizeof(kActivate) - 1, MSG_NOSIGNAL) > 0)
        return false;
    qCWarning(lcInstance) << "another copy runs but does not answer:"
                          << (address ? std::strerror(errno) : "path too long");
    return false;
}

void SingleInstance::acceptPeers() {
    for (;;) {
        const int fd = ::accept4(server_->fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        auto peer = std::make_unique<Peer>();
        peer->socket.fd = fd;
        peer->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(peer->notifier.get(), &QSocketNotifier::activated, this,
                [this, fd] { readPeer(fd); });
        peers_[fd] = std::move(peer);
    }
}

void SingleInstance::readPeer(int fd) {
    char buffer[64];
    const ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
    // One short message a peer, then it is done with (also when it closed without one).
    const bool activate =
        got > 0 && QByteArray::fromRawData(buffer, got).contains(QByteArrayLiteral("activate"));
    if (auto found = peers_.find(fd); found != peers_.end()) {
        found->second->notifier->setEnabled(false);
        // Dropped once this signal has returned: its notifier is the sender.
        QMetaObject::invokeMethod(
            this, [this, fd] { peers_.erase(fd); }, Qt::QueuedConnection);
    }
    if (activate) emit activationRequested();
}
