#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <map>
#include <memory>

class QLockFile;
class QSocketNotifier;

// One program per user session: the first start holds a lock file in the runtime folder and
// listens on a local socket beside it; a later start finds the lock held, asks the first one
// through the socket to show its window, and ends. Two copies would otherwise open the same
// logger, interleave their exchanges with it and each save its own read. (The socket is a plain
// Unix socket rather than Qt's local server, so that a start need not load Qt's network
// library and the many libraries under it.)
class SingleInstance : public QObject {
    Q_OBJECT
  public:
    // `folder`: where the lock and the socket live; the user's runtime folder when empty.
    explicit SingleInstance(const QString& folder = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the one to run (it then holds the lock until it is destroyed).
    // False when another runs; that one has been asked to show itself. `wait`: how long to wait
    // for the lock first (a restart waits for the copy that is ending).
    bool start(std::chrono::milliseconds wait = std::chrono::milliseconds(0));

    QString lockPath() const;
    QString socketPath() const;

  signals:
    // A later start asked this one to show its window.
    void activationRequested();

  private:
    void acceptPeers();
    void readPeer(int fd);

    // An open file descriptor, closed with its owner.
    struct Descriptor {
        explicit Descriptor(int fd = -1) : fd(fd) {}
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;
        ~Descriptor();
        int fd;
    };
    struct Peer {
        Descriptor socket;
        std::unique_ptr<QSocketNotifier> notifier;
    };

    QString folder_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<Descriptor> server_;
    std::unique_ptr<QSocketNotifier> serverNotifier_;
    std::map<int, std::unique_ptr<Peer>> peers_;
};
