/*
 * Secrets are read from and written to the secret store, with the settings file as the fallback.
 * Each call that takes no store and no settings builds them from SecretStore::shared() and a
 * default QSettings, then hands them to the overload that takes explicit ones.
 */
#include "until/SecretSettings.h"

#include <QSettings>

#include "base/PrivateFiles.h"
#include "base/SecretStore.h"

QString SecretSettings::read(const QString& key) {
    return read(SecretStore::shared(), QSettings(), key);
}

QString SecretSettings::read(SecretStore& store, const QSettings& settings, const QString& key) {
    // Any status other than Ok (no entry, no store) falls through to the file. A key the file
    // lacks reads as an empty string.
    const SecretStore::ReadResult stored = store.read(key);
    if (stored.status == SecretStore::Status::Ok) return stored.secret;
    return settings.value(key).toString();
}

bool SecretSettings::write(const QString& key, const QString& secret) {
    QSettings settings;
    return write(SecretStore::shared(), settings, key, secret);
}

bool SecretSettings::write(SecretStore& store, QSettings& settings, const QString& key,
                           const QString& secret) {
    const SecretStore::Status status =
        secret.isEmpty() ? store.remove(key) : store.write(key, secret);
    if (status == SecretStore::Status::Ok) {
        settings.remove(key);
        settings.sync();
        // An empty secret that the store removed returns false, since the store then holds
        // nothing.
        return !secret.isEmpty();
    }
    // Any store failure, including a failed removal, leaves the value in the file; an empty secret
    // is written there as an empty value.
    settings.setValue(key, secret);
    // The file may be new since the start-up made the existing one private.
    settings.sync();
    PrivateFiles::secureFiles({settings.fileName()});
    return false;
}

void SecretSettings::moveToStore(const QStringList& keys) {
    QSettings settings;
    moveToStore(SecretStore::shared(), settings, keys);
}

void SecretSettings::moveToStore(SecretStore& store, QSettings& settings, const QStringList& keys) {
    for (const QString& key : keys) {
        // Availability is asked again for each key. Once the store accepts a value, write drops
        // the file's copy.
        if (!settings.contains(key) || !store.isAvailable()) continue;
        // The file's value is the newer one: it was written while no store answered.
        write(store, settings, key, settings.value(key).toString());
    }
}

bool SecretSettings::usesFallback() {
    return usesFallback(SecretStore::shared());
}

bool SecretSettings::usesFallback(SecretStore& store) {
    return !store.isAvailable();
}
