#pragma once

#include <QString>
#include <optional>

#include "model/AuditChain.h"

class Database;

// The audit trail against its anchor outside the database (AuditAnchor), for the whole run.
// The rules (where the anchor may live, which one is believed, what is a finding) are
// docs/AUDIT-ANCHOR.md; this class follows them.
//
//   start-up:  prepare() before the store opens (the chain's key, made at the first start),
//              checkAtStart() once it is open (new findings are recorded in the trail);
//   each entry: entryWritten() in the save that stores it, entryKept() once it is stored;
//   viewer:    verify(), describe() and notice(); reports print headLine().
//
// A finding is never repaired: the rows stay as they are, the anchor keeps the finding's text,
// and the trail's own entry says when it was found.
class AuditTrail {
  public:
    // Loads the anchor and gives its key to the chain; without an anchor a new key is made and
    // kept. Call before the store opens: the upgrade that seals an old trail needs the key and
    // whether an anchor was ever kept.
    static void prepare();

    // Checks the whole trail against the anchor, in a save of its own so that no entry falls
    // between the check and the anchor. Faults and findings not recorded before are written to
    // the trail (under "System") and kept in the anchor. The anchor then follows the trail as
    // it is now, so later cuts are measured from here. Answers the trail's fault, if any.
    static std::optional<AuditChain::Break> checkAtStart(Database& database);

    // Writer thread, inside the save that stores an entry: it became the `count`-th, chained
    // from `previous` to `chain`. An entry that does not extend the anchored head (rows deleted,
    // inserted or changed while the program runs) is a finding, recorded by entryKept().
    static void entryWritten(qint64 count, const QString& previous, const QString& chain);
    // Main thread, once that save is stored: the anchor is moved on and kept.
    static void entryKept(qint64 count, const QString& chain);

    // At the end of the run, once every save is written: entries whose anchor update did not
    // come (their completions no longer run) are taken in, when the trail still checks.
    static void followTrail(const Database& database);

    // The trail now, against the anchor.
    static std::optional<AuditChain::Break> verify(const Database& database);
    // The red bar's text for a fault, translated, naming the first bad entry.
    static QString describe(const AuditChain::Break& fault);
    // The finding the anchor keeps (translated text as recorded); empty when none.
    static QString recordedFinding();
    // What this run could not do, not held against the trail (the keyring did not answer);
    // empty when nothing.
    static QString notice();

    // A finding made elsewhere at start (compliance mode or the policy changed outside the
    // program): kept in the anchor, so the viewer shows it, and recorded under "System".
    static void recordFinding(int opttype, const QString& text);

    // Whether the store shows it was used under the keyed trail (entries, accounts, signatures,
    // the mode or the policy kept in it) while no anchor was found for it, and the upgrade of
    // this start did not seal it (the anchor was deleted, with or without the trail), or while
    // the keyring that holds it does not answer (its word on the mode is out of reach).
    static bool keyedUseWithoutAnchor(const Database& database);

    // One line for reports, exports and security mails, so an auditor can compare the trail
    // with the copy in hand: the last entry's chain value and the number of entries. Empty
    // outside compliance mode or when the trail cannot be read.
    static QString headLine(const Database& database);
    // The same line as the first audit entry of a report and an archive (under "System", dated
    // as the newest entry of the trail).
    static std::optional<UserLog> headEntry(const Database& database);

    // Compliance mode as the anchor holds it; nullopt when no anchor was found at start.
    static std::optional<bool> anchoredComplianceMode();
    static void setAnchoredComplianceMode(bool on);

    // Forgets the run's state (tests: a new "program start").
    static void forget();
};
