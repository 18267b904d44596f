#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <memory>

class QLocalServer;
class QLockFile;

// One program per user session: the first start holds a lock file in the runtime folder and
// listens on a local socket beside it; a later start finds the lock held, asks the first one
// through the socket to show its window, and ends. Two copies would otherwise open the same
// logger, interleave their exchanges with it and each save its own read.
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
    QString folder_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
};
