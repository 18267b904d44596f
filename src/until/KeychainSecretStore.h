#pragma once

#include <QString>
#include <chrono>
#include <optional>

#include "base/SecretStore.h"

namespace QKeychain {
class Job;
}

// The desktop's keyring through the Secret Service (qtkeychain). Each call runs one keychain job
// and waits for it in a local event loop that takes no user input, at most `timeout`: a keyring
// that does not answer holds the window that long once, then counts as unavailable. A job that
// fails for any reason but a missing entry (no keyring running, no session bus, access refused)
// also makes the store unavailable for the rest of the session. Call it from the GUI thread.
class KeychainSecretStore final : public SecretStore {
  public:
    // Entries are kept under `service` (the program's name), one per key.
    explicit KeychainSecretStore(QString service,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(5));

    ReadResult read(const QString& key) override;
    Status write(const QString& key, const QString& secret) override;
    Status remove(const QString& key) override;
    bool isAvailable() override;

    // How many requests this store has put to the keyring: once it counts as unavailable, calls
    // answer without asking again.
    int requestsMade() const { return requestsMade_; }

  private:
    struct Outcome {
        bool finished = false;
        int error = 0;  // QKeychain::Error
        QString text;   // a read's secret
    };
    Outcome run(QKeychain::Job* job);
    // The status of a finished (or timed-out) job; any failure but a missing entry marks the
    // store unavailable.
    Status judge(const Outcome& outcome);

    QString service_;
    std::chrono::milliseconds timeout_;
    std::optional<bool> available_;
    int requestsMade_ = 0;
};
