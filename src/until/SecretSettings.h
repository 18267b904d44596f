#pragma once

#include <QString>
#include <QStringList>

class QSettings;
class SecretStore;

// Settings that are secrets (the mail servers' passwords): kept in the secret store when one is
// running, otherwise in the settings file (which only its owner may read). A value still in the
// settings file moves into the store at the first save or start with a running store, and is then
// removed from the file. The calls without a store and settings use the shared store and the
// program's settings file.
class SecretSettings {
  public:
    // The store's entry when it has one; otherwise the settings file's value (empty when absent).
    static QString read(const QString& key);
    static QString read(SecretStore& store, const QSettings& settings, const QString& key);

    // Keeps `secret` in the store and removes it from the settings file; when the store does
    // not take it, the settings file keeps it. An empty secret removes the store's entry. True
    // when the store holds it.
    static bool write(const QString& key, const QString& secret);
    static bool write(SecretStore& store, QSettings& settings, const QString& key,
                      const QString& secret);

    // Moves each of `keys` that the settings file still holds into the store. Nothing moves
    // while the store is unavailable; a value the store refused stays in the file.
    static void moveToStore(const QStringList& keys);
    static void moveToStore(SecretStore& store, QSettings& settings, const QStringList& keys);

    // Whether secrets go to the settings file because no store is running (the settings windows
    // say so in one line).
    static bool usesFallback();
    static bool usesFallback(SecretStore& store);
};
