#include "SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QLoggingCategory>
#include <QStandardPaths>

namespace {
Q_LOGGING_CATEGORY(lcInstance, "quillmere.instance")
constexpr char kActivate[] = "activate\n";
}  // namespace

SingleInstance::SingleInstance(const QString& folder, QObject* parent)
    : QObject(parent),
      folder_(folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                               : folder) {}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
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
    // A lock left by a copy that crashed names a process that no longer runs: QLockFile takes
    // it over.
    if (lock_->tryLock(static_cast<int>(wait.count()))) {
        server_ = std::make_unique<QLocalServer>();
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        QLocalServer::removeServer(socketPath());  // a socket file left by a crashed copy
        if (!server_->listen(socketPath()))
            qCWarning(lcInstance) << "cannot listen on" << socketPath() << server_->errorString();
        connect(server_.get(), &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* peer = server_->nextPendingConnection()) {
                connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
                connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                    if (peer->readAll().contains("activate")) emit activationRequested();
                    peer->disconnectFromServer();
                });
            }
        });
        return true;
    }
    lock_.reset();
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (socket.waitForConnected(2000)) {
        socket.write(kActivate);
        socket.waitForBytesWritten(2000);
        socket.disconnectFromServer();
    } else {
        qCWarning(lcInstance) << "another copy runs but does not answer:" << socket.errorString();
    }
    return false;
}
