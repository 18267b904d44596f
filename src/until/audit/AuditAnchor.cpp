/*
 * The audit anchor is kept as compact JSON in two places: in the keyring under one entry name, and
 * in a file in the configuration folder. The file holds either a whole anchor record or a marker
 * saying the keyring holds it, with a copied finding and an optional interim. load reads both
 * places as they are and leaves the choice to its caller. Writes to the file go through QSaveFile
 * with owner-only permissions, and setFileAside renames a file out of the way.
 */
#include "until/audit/AuditAnchor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include "base/PrivateFiles.h"
#include "base/SecretStore.h"

namespace {

// A "home" value of "keyring" is what tells a marker file apart from a whole record, which has no
// such field.
const QString kHome = QStringLiteral("home");
const QString kKeyring = QStringLiteral("keyring");
const QString kInterim = QStringLiteral("interim");

QJsonObject encodeInterim(const AuditInterim& interim) {
    QJsonObject object;
    object.insert(QStringLiteral("key"), QString::fromLatin1(interim.key.toHex()));
    object.insert(QStringLiteral("from"), interim.from);
    object.insert(QStringLiteral("base"), interim.base);
    object.insert(QStringLiteral("count"), interim.count);
    object.insert(QStringLiteral("head"), interim.head);
    object.insert(QStringLiteral("finding"), interim.finding);
    return object;
}

// An interim is rejected when its key is empty, when from is negative, or when count is below
// from. Missing numbers read as -1, so an absent "from" or "count" rejects it; for example, from 5
// with count 3 is rejected.
std::optional<AuditInterim> decodeInterim(const QJsonObject& object) {
    AuditInterim interim;
    interim.key = QByteArray::fromHex(object.value(QStringLiteral("key")).toString().toLatin1());
    interim.from = object.value(QStringLiteral("from")).toInteger(-1);
    interim.base = object.value(QStringLiteral("base")).toString();
    interim.count = object.value(QStringLiteral("count")).toInteger(-1);
    interim.head = object.value(QStringLiteral("head")).toString();
    interim.finding = object.value(QStringLiteral("finding")).toString();
    if (interim.key.isEmpty() || interim.from < 0 || interim.count < interim.from)
        return std::nullopt;
    return interim;
}

// The folder is made private before anything is written. QSaveFile replaces the file only on a
// successful commit, so a failed save leaves the previous anchor in place. The committed file is
// secured again afterwards.
bool writePrivately(const QString& path, const QByteArray& text) {
    if (!PrivateFiles::secureFolder(QFileInfo(path).absolutePath())) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(text);
    return file.commit() && PrivateFiles::secureFiles({path});
}

}  // namespace

QString AuditAnchor::secretName() {
    return QStringLiteral("audit_anchor");
}

QString AuditAnchor::filePath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/audit-anchor");
}

QString AuditAnchor::setAsidePath() {
    return filePath() + QStringLiteral(".rejected");
}

// The key is stored as hex so the JSON holds plain text. The field "fda" carries the compliance
// mode.
QByteArray AuditAnchor::encode(const AuditAnchorRecord& record) {
    QJsonObject object;
    object.insert(QStringLiteral("key"), QString::fromLatin1(record.key.toHex()));
    object.insert(QStringLiteral("count"), record.count);
    object.insert(QStringLiteral("head"), record.head);
    object.insert(QStringLiteral("fda"), record.complianceMode);
    object.insert(QStringLiteral("finding"), record.finding);
    object.insert(QStringLiteral("mark"), record.faultMark);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Text that is not a JSON object, including empty text, gives nullopt, and so does a missing or
// empty key. A missing count reads as 0 and is accepted, while a negative count is rejected.
std::optional<AuditAnchorRecord> AuditAnchor::decode(const QByteArray& text) {
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (!document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    AuditAnchorRecord record;
    record.key = QByteArray::fromHex(object.value(QStringLiteral("key")).toString().toLatin1());
    if (record.key.isEmpty()) return std::nullopt;
    record.count = object.value(QStringLiteral("count")).toInteger();
    record.head = object.value(QStringLiteral("head")).toString();
    record.complianceMode = object.value(QStringLiteral("fda")).toBool();
    record.finding = object.value(QStringLiteral("finding")).toString();
    record.faultMark = object.value(QStringLiteral("mark")).toString();
    if (record.count < 0) return std::nullopt;
    return record;
}

// A whole anchor takes precedence: when it is set, the marker, finding and interim are not
// written. An empty finding is left out.
QByteArray AuditAnchor::encodeFile(const AuditAnchorFile& file) {
    if (file.anchor) return encode(*file.anchor);
    QJsonObject object;
    if (file.keyringMarker) object.insert(kHome, kKeyring);
    if (!file.finding.isEmpty()) object.insert(QStringLiteral("finding"), file.finding);
    if (file.interim) object.insert(kInterim, encodeInterim(*file.interim));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// present is set before parsing, so a file that exists but cannot be read still counts as present,
// with no anchor and no marker. The marker is checked first; anything else is decoded as a whole
// record.
AuditAnchorFile AuditAnchor::decodeFile(const QByteArray& text) {
    AuditAnchorFile file;
    file.present = true;
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (!document.isObject()) return file;
    const QJsonObject object = document.object();
    if (object.value(kHome).toString() == kKeyring) {
        file.keyringMarker = true;
        file.finding = object.value(QStringLiteral("finding")).toString();
        if (object.value(kInterim).isObject())
            file.interim = decodeInterim(object.value(kInterim).toObject());
        return file;
    }
    file.anchor = decode(text);
    return file;
}

AuditAnchor::Found AuditAnchor::load() {
    Found found;
    // The read says itself whether the keyring answers: no separate probe before it, which
    // would be one more round trip to the keyring on every start.
    const SecretStore::ReadResult read = SecretStore::shared().read(secretName());
    // Ok with unreadable text counts as Empty, and NotFound is Empty too. Every other status
    // leaves the default, Unreachable.
    if (read.status == SecretStore::Status::Ok) {
        found.inKeyring = decode(read.secret.toUtf8());
        found.keyring = found.inKeyring ? Keyring::Holds : Keyring::Empty;
    } else if (read.status == SecretStore::Status::NotFound) {
        found.keyring = Keyring::Empty;
    }
    QFile file(filePath());
    // At most 65536 bytes are read; a longer file fails to parse and counts only as present. A
    // file that cannot be opened leaves present false.
    if (file.open(QIODevice::ReadOnly)) found.file = decodeFile(file.read(64 * 1024));
    return found;
}

bool AuditAnchor::saveToKeyring(const AuditAnchorRecord& record) {
    SecretStore& store = SecretStore::shared();
    // Availability is checked first, so no write is attempted without a keyring.
    return store.isAvailable() &&
           store.write(secretName(), QString::fromUtf8(encode(record))) == SecretStore::Status::Ok;
}

bool AuditAnchor::saveFile(const AuditAnchorFile& file) {
    return writePrivately(filePath(), encodeFile(file));
}

bool AuditAnchor::setFileAside() {
    // QFile::rename does not overwrite, so an earlier set-aside file is removed first.
    QFile::remove(setAsidePath());
    return QFile::rename(filePath(), setAsidePath());
}
