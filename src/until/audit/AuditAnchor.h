#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// What the program keeps about its audit trail outside the database, where somebody who edits
// the database file does not reach it: the key of the trail's chain, how many entries the trail
// held and the chain value of the last one, whether compliance mode is on, and the finding last
// recorded (it stays, so a trail that was tampered with stays marked).
struct AuditAnchorRecord {
    QByteArray key;
    qint64 count = 0;
    QString head;
    bool complianceMode = false;
    QString finding;
    // The last fault the start's check recorded, in a form that does not depend on the
    // interface language: the same fault found again is not recorded twice.
    QString faultMark;
    bool operator==(const AuditAnchorRecord&) const = default;
};

// The entries of runs in which the keyring held the anchor but did not answer: chained under a
// key of their own, from the entry `from` (1-based; 0 for an empty trail) whose value is `base`.
// The next start with the keyring takes them in.
struct AuditInterim {
    QByteArray key;
    qint64 from = 0;
    QString base;
    qint64 count = 0;  // entries of the whole trail when last moved on
    QString head;
    QString finding;  // a finding recorded in those runs, for the keyring's anchor to keep
    bool operator==(const AuditInterim&) const = default;
};

// What the anchor file holds: a whole anchor (no keyring answered when it was first kept), or
// the marker that the keyring holds it (no key), with the interim of runs without the keyring.
struct AuditAnchorFile {
    std::optional<AuditAnchorRecord> anchor;
    bool keyringMarker = false;
    // With the marker: the keyring anchor's finding, so that a start without the keyring still
    // shows it (only shown, never believed: the keyring's copy is the record).
    QString finding;
    std::optional<AuditInterim> interim;
    bool present = false;  // the file exists (whether or not it could be read)
};

// Where the anchor is kept: the desktop keyring (the shared SecretStore) and, when no keyring
// answers, a private file (0600) in the program's configuration folder, apart from the settings
// file and the database. docs/AUDIT-ANCHOR.md has the rules on which of them is believed.
class AuditAnchor {
  public:
    // The keyring entry's name.
    static QString secretName();
    // The fallback file, and where a file found beside the keyring's anchor is set aside.
    static QString filePath();
    static QString setAsidePath();

    enum class Keyring {
        Holds,        // the keyring answered with an anchor
        Empty,        // the keyring answered: no anchor (or one that cannot be read)
        Unreachable,  // no keyring answered
    };
    struct Found {
        Keyring keyring = Keyring::Unreachable;
        std::optional<AuditAnchorRecord> inKeyring;
        AuditAnchorFile file;
    };
    // Both places as they are; nothing is chosen here.
    static Found load();

    // Keeps the anchor in the keyring; false when the keyring did not take it.
    static bool saveToKeyring(const AuditAnchorRecord& record);
    // Writes the file (owner-only); false when it could not be written.
    static bool saveFile(const AuditAnchorFile& file);
    // Moves the file out of the way, kept for whoever looks into it; false when it could not.
    static bool setFileAside();

    static QByteArray encode(const AuditAnchorRecord& record);
    static std::optional<AuditAnchorRecord> decode(const QByteArray& text);
    static QByteArray encodeFile(const AuditAnchorFile& file);
    static AuditAnchorFile decodeFile(const QByteArray& text);
};
