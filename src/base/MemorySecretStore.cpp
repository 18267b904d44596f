/*
 * Keeps secrets in one hash keyed by name; while setAvailable(false) is in force, every call fails
 * before touching the hash, so stored entries are kept and come back when switched on again.
 */
#include "base/MemorySecretStore.h"

SecretStore::ReadResult MemorySecretStore::read(const QString& key) {
    if (!available_) return {};
    const auto found = entries_.constFind(key);
    if (found == entries_.constEnd()) return {Status::NotFound, QString()};
    return {Status::Ok, *found};
}

SecretStore::Status MemorySecretStore::write(const QString& key, const QString& secret) {
    if (!available_) return Status::Unavailable;
    entries_.insert(key, secret);
    return Status::Ok;
}

SecretStore::Status MemorySecretStore::remove(const QString& key) {
    if (!available_) return Status::Unavailable;
    // Removing a key that was never stored still answers Ok.
    entries_.remove(key);
    return Status::Ok;
}
