#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "model/UserLog.h"

class Database;
class WriteContext;

// The audit trail's tamper evidence. Every entry carries a keyed SHA-256 value (HMAC) over its
// own content and the value of the entry stored before it (UserLog::chain). The key is kept
// outside the database, with the trail's anchor (AuditAnchor), so somebody who can edit the
// database file but not the keyring cannot compute values that check: rewriting, inserting,
// deleting or re-chaining rows, or clearing their values, breaks the chain at the first row
// touched. Rows cut off the end are found against the anchor's row count and head value.
//
// Nothing here repairs a trail: a row that does not check stays a finding.
class AuditChain {
  public:
    // The key of this run's chain (set at start-up, before the store opens). Process-wide.
    static void setKey(const QByteArray& key);
    static QByteArray key();

    // The chain value of `entry` stored after an entry whose value is `previous` ("" for the
    // first entry), under the current key.
    static QString link(const QString& previous, const UserLog& entry);
    static QString linkWith(const QString& previous, const UserLog& entry, const QByteArray& key);
    // The unkeyed value earlier builds stored; only read to tell, when the trail is sealed by
    // the upgrade, whether the old values still held.
    static QString legacyLink(const QString& previous, const UserLog& entry);

    // The chain value of the last stored entry, read inside a save ("" for an empty trail).
    static QString lastValue(WriteContext& context);

    // What the anchor outside the database says about the trail.
    struct Anchor {
        qint64 count = 0;  // entries stored when it was last moved on
        QString head;      // chain value of the last of them
    };

    // What a check finds first.
    struct Break {
        enum class Kind {
            Altered,    // a value does not follow from its row and its predecessor
            Unchained,  // a row has no value at all
            CutOff,     // fewer rows than the anchor counted, or the anchored row differs
        };
        Kind kind = Kind::Altered;
        qint64 rowId = 0;     // the first bad row; for CutOff the last row left (0: none left)
        qint64 position = 0;  // 1-based place of that row in the trail
        qint64 anchoredCount = 0;
        qint64 foundCount = 0;
        bool operator==(const Break&) const = default;
    };

    // The first fault of a trail (rows in store order), checked against `anchor` when given.
    // Rows before `from` (a count) are taken as they are: the check starts at the row after
    // them, chained from the value of the last of them (runs whose anchor could not be reached
    // check only their own entries).
    static std::optional<Break> check(const QList<UserLog>& rowsInStoreOrder,
                                      const std::optional<Anchor>& anchor, qint64 from = 0);
    // Every row (from `from` on) whose value does not follow from its own content and the value
    // stored before it, in store order: the faults behind the first one too, so that a row
    // changed after a finding is not hidden by it.
    static QList<Break> faults(const QList<UserLog>& rowsInStoreOrder, qint64 from = 0);
    // Only the anchor's part of check: fewer rows than it counted, or its row not as it was.
    // Also asked where an earlier row's fault hides it, so that a cut after a finding is not
    // lost behind the finding.
    static std::optional<Break> cutAgainst(const QList<UserLog>& rowsInStoreOrder,
                                           const std::optional<Anchor>& anchor);
    // check over the whole stored trail; nullopt also when the trail cannot be read.
    static std::optional<Break> verify(const Database& database,
                                       const std::optional<Anchor>& anchor, qint64 from = 0);
    // A fault in words that do not depend on the interface language, to tell whether the same
    // fault was found before.
    static QString mark(const Break& fault);

    // The layout upgrade that introduces the keyed chain: every row stored so far gets its value
    // in store order, once, and an entry saying so is added (chained as well). Rows are sealed
    // only here; later rows without a value are findings. Runs inside the upgrade's
    // transaction; returns false when a statement failed.
    //
    // It seals only a store that was never anchored (setUpgradeMaySeal, from the anchor's
    // state before the store opens) and shows no use under the keyed chain: chain values that
    // are not the old unkeyed ones, or the policy rows only keyed builds write. Otherwise the
    // rows stay as they are, so the check names the first bad one, and the outcome says why.
    static bool sealForUpgrade(WriteContext& context);
    static void setUpgradeMaySeal(bool allowed);
    enum class UpgradeOutcome {
        NotRun,           // no store at the old layout was opened in this run
        NothingToSeal,    // no entries, in an installation that has an anchor
        Sealed,           // sealed (or nothing to seal), on a store never anchored
        RefusedAnchored,  // an anchor exists: the layout was set back
        RefusedKeyedUse,  // no anchor, but the store shows use under the keyed chain
    };
    static UpgradeOutcome upgradeOutcome();
    static void resetUpgradeOutcome();
};
