#pragma once

#include <QString>
#include <memory>

// A place for secrets outside the settings file, such as the desktop's keyring. Every call
// answers at once or within a bounded time: a store that does not answer counts as unavailable.
//
// The process has one shared store. Until the program installs one (main does, with the
// desktop's keyring), the shared store is unavailable, so tests never reach the user's keyring.
class SecretStore {
  public:
    enum class Status {
        Ok,           // done; for a read, the secret was there
        NotFound,     // a read found no such entry (the store itself works)
        Unavailable,  // no store is running, it refused, failed or did not answer in time
    };
    struct ReadResult {
        Status status = Status::Unavailable;
        QString secret;
    };

    virtual ~SecretStore();

    virtual ReadResult read(const QString& key) = 0;
    virtual Status write(const QString& key, const QString& secret) = 0;
    // Removing an absent entry is Ok.
    virtual Status remove(const QString& key) = 0;
    // Whether the store is running and answering; once it has failed it stays unavailable for
    // the rest of the session, so a hanging service costs one wait, not one per call.
    virtual bool isAvailable() = 0;

    static SecretStore& shared();
    // Installs the shared store; null puts back the unavailable one.
    static void setShared(std::unique_ptr<SecretStore> store);
};
