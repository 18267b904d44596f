#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// What the program keeps about its audit trail outside the database, where somebody who edits
// the database file does not reach it: the key of the trail's chain, how many entries the trail
// held and the chain value of the last one, whether compliance mode is on, and the first
// finding ever recorded (it stays, so a trail that was tampered with stays marked).
struct AuditAnchorRecord {
    QByteArray key;
    qint64 count = 0;
    QString head;
    bool complianceMode = false;
    QString finding;
    bool operator==(const AuditAnchorRecord&) const = default;
};

// Where the anchor is kept: the desktop keyring (the shared SecretStore) and, when no keyring
// answers, a private file (0600) in the program's configuration folder, apart from the settings
// file and the database.
class AuditAnchor {
  public:
    // The keyring entry's name.
    static QString secretName();
    // The fallback file.
    static QString filePath();

    // The anchor, or nullopt when none was ever kept (or what is kept cannot be read, which
    // counts the same: the trail then no longer checks). When both places hold one (a session
    // without keyring came between), the one that counted more entries is taken.
    static std::optional<AuditAnchorRecord> load();
    // Keeps the anchor in the keyring, else in the file; false when neither took it.
    static bool save(const AuditAnchorRecord& record);

    static QByteArray encode(const AuditAnchorRecord& record);
    static std::optional<AuditAnchorRecord> decode(const QByteArray& text);
};
