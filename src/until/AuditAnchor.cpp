/*
 * Turns the audit anchor record into compact JSON and keeps it either in the shared SecretStore
 * under one entry name or in an owner-only file in the application configuration folder. load()
 * reads and decodes both places; save() tries the store first and falls back to the file, so which
 * place holds the newest copy depends on whether the store answered.
 */
#include "until/AuditAnchor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include "until/PrivateFiles.h"
#include "until/SecretStore.h"

QString AuditAnchor::secretName() {
    return QStringLiteral("audit_anchor");
}

QString AuditAnchor::filePath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/audit-anchor");
}

QByteArray AuditAnchor::encode(const AuditAnchorRecord& record) {
    QJsonObject object;
    // The key goes in as hex text; complianceMode is stored under "fda".
    object.insert(QStringLiteral("key"), QString::fromLatin1(record.key.toHex()));
    object.insert(QStringLiteral("count"), record.count);
    object.insert(QStringLiteral("head"), record.head);
    object.insert(QStringLiteral("fda"), record.complianceMode);
    object.insert(QStringLiteral("finding"), record.finding);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<AuditAnchorRecord> AuditAnchor::decode(const QByteArray& text) {
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (!document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    AuditAnchorRecord record;
    record.key = QByteArray::fromHex(object.value(QStringLiteral("key")).toString().toLatin1());
    // A missing or empty key rejects the whole record; a missing count reads as 0, and other
    // missing fields read as empty or false.
    if (record.key.isEmpty()) return std::nullopt;
    record.count = object.value(QStringLiteral("count")).toInteger();
    record.head = object.value(QStringLiteral("head")).toString();
    record.complianceMode = object.value(QStringLiteral("fda")).toBool();
    record.finding = object.value(QStringLiteral("finding")).toString();
    if (record.count < 0) return std::nullopt;
    return record;
}

std::optional<AuditAnchorRecord> AuditAnchor::load() {
    std::optional<AuditAnchorRecord> fromStore;
    SecretStore& store = SecretStore::shared();
    if (store.isAvailable()) {
        const SecretStore::ReadResult read = store.read(secretName());
        if (read.status == SecretStore::Status::Ok) fromStore = decode(read.secret.toUtf8());
    }
    std::optional<AuditAnchorRecord> fromFile;
    QFile file(filePath());
    // At most 64 KiB of the file is read and decoded.
    if (file.open(QIODevice::ReadOnly)) fromFile = decode(file.read(64 * 1024));
    // On equal counts the store's copy wins: with store 5 and file 5 the store's record is taken,
    // with file 6 the file's.
    if (fromStore && fromFile) return fromFile->count > fromStore->count ? fromFile : fromStore;
    return fromStore ? fromStore : fromFile;
}

bool AuditAnchor::save(const AuditAnchorRecord& record) {
    const QByteArray text = encode(record);
    SecretStore& store = SecretStore::shared();
    if (store.isAvailable() &&
        store.write(secretName(), QString::fromUtf8(text)) == SecretStore::Status::Ok) {
        // The keyring holds it now; an older copy in the file would only be a second opinion.
        QFile::remove(filePath());
        return true;
    }
    const QString path = filePath();
    if (!PrivateFiles::secureFolder(QFileInfo(path).absolutePath())) return false;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the earlier anchor in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(text);
    // Success needs both the commit and the follow-up securing of the file's permissions.
    return file.commit() && PrivateFiles::secureFiles({path});
}
