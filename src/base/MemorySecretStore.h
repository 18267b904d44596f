#pragma once

#include <QHash>

#include "base/SecretStore.h"

// A secret store held in memory: stands in for the desktop's keyring where none may be touched
// (tests). It can be switched off to behave like a session without a running keyring.
class MemorySecretStore final : public SecretStore {
  public:
    ReadResult read(const QString& key) override;
    Status write(const QString& key, const QString& secret) override;
    Status remove(const QString& key) override;
    bool isAvailable() override { return available_; }

    void setAvailable(bool available) { available_ = available; }
    const QHash<QString, QString>& entries() const { return entries_; }

  private:
    QHash<QString, QString> entries_;
    bool available_ = true;
};
