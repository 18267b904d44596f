#include "until/KeychainSecretStore.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>

namespace {
// A session bus address that answers nothing: a socket that accepts connections (the kernel
// queues them) but never speaks, like a hung bus or keyring.
class SilentSocket {
  public:
    explicit SilentSocket(const QString& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(),
                    std::min<size_t>(name.size(), sizeof(address.sun_path) - 1));
        ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              ::listen(fd_, 8) == 0;
    }
    ~SilentSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    SilentSocket(const SilentSocket&) = delete;
    SilentSocket& operator=(const SilentSocket&) = delete;
    bool ok() const { return ok_; }

  private:
    int fd_ = -1;
    bool ok_ = false;
};
}  // namespace

// The real keyring client with no usable session bus (none at all, or one that never answers,
// never the user's own): a call gives up (on the bus's error, or on the store's own time-out when
// nothing answers), the store then counts as unavailable, and later calls answer without asking
// the keyring again.
TEST(KeychainSecretStore, WithoutAnAnsweringBusFallsBackAndStopsAsking) {
    QTemporaryDir dir;
    const QString silentPath = dir.filePath("bus");
    SilentSocket silent(silentPath);
    ASSERT_TRUE(silent.ok());
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray addresses[] = {
        "unix:path=" + QFile::encodeName(dir.filePath("no-bus-here")),
        "unix:path=" + QFile::encodeName(silentPath),
    };
    for (const QByteArray& address : addresses) {
        SCOPED_TRACE(address.toStdString());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        KeychainSecretStore store("QuillmereTests", std::chrono::milliseconds(400));
        EXPECT_EQ(store.write("password", "s3cret!"), SecretStore::Status::Unavailable);
        EXPECT_EQ(store.requestsMade(), 1);
        EXPECT_FALSE(store.isAvailable());
        EXPECT_EQ(store.read("password").status, SecretStore::Status::Unavailable);
        EXPECT_EQ(store.remove("password"), SecretStore::Status::Unavailable);
        EXPECT_EQ(store.requestsMade(), 1);
    }
    if (saved.isNull())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
}
