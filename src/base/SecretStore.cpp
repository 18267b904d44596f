/*
 * Keeps the process's one shared store in a function-local static. It starts as a store that
 * answers Unavailable to every call, and that store is put back whenever null is installed.
 */
#include "base/SecretStore.h"

namespace {
// The store of a process that installed none: every call falls back.
class NoSecretStore final : public SecretStore {
  public:
    ReadResult read(const QString&) override { return {}; }
    Status write(const QString&, const QString&) override { return Status::Unavailable; }
    Status remove(const QString&) override { return Status::Unavailable; }
    bool isAvailable() override { return false; }
};

std::unique_ptr<SecretStore>& sharedStore() {
    static std::unique_ptr<SecretStore> store = std::make_unique<NoSecretStore>();
    return store;
}
}  // namespace

SecretStore::~SecretStore() = default;

SecretStore& SecretStore::shared() {
    return *sharedStore();
}

void SecretStore::setShared(std::unique_ptr<SecretStore> store) {
    // Assigning replaces the pointer, which destroys the store installed before.
    sharedStore() = store ? std::move(store) : std::make_unique<NoSecretStore>();
}
