#pragma once

#include <QString>
#include <optional>

#include "model/AuditChain.h"

class Database;

// The audit trail against its anchor outside the database (AuditAnchor), for the whole run.
//
//   start-up:  prepare() before the store opens (the chain's key, made at the first start),
//              checkAtStart() once it is open (a new finding is recorded in the trail);
//   each entry: entryStored() moves the anchor on;
//   viewer:    verify() and describe(); reports print headLine().
//
// A finding is never repaired: the rows stay as they are, the anchor keeps the finding's text,
// and the trail's own entry says when it was found.
class AuditTrail {
  public:
    // Loads the anchor and gives its key to the chain; without an anchor a new key is made and
    // kept. Call before the store opens: the upgrade that seals an old trail needs the key.
    static void prepare();

    // Checks the whole trail against the anchor. A fault not recorded before is written to the
    // trail (under "System") and kept in the anchor. The anchor then follows the trail as it is
    // now, so later cuts are measured from here. Answers the fault found, if any.
    static std::optional<AuditChain::Break> checkAtStart(Database& database);

    // An entry was stored as the `count`-th, with `chain` as its value (main thread).
    static void entryStored(qint64 count, const QString& chain);

    // At the end of the run, once every save is written: entries whose anchor update did not
    // come (their completions no longer run) are taken in, when the trail still checks.
    static void followTrail(const Database& database);

    // The trail now, against the anchor.
    static std::optional<AuditChain::Break> verify(const Database& database);
    // The red bar's text for a fault, translated, naming the first bad entry.
    static QString describe(const AuditChain::Break& fault);
    // The finding the anchor keeps (translated text as recorded); empty when none.
    static QString recordedFinding();

    // One line for reports, exports and security mails, so an auditor can compare the trail
    // with the copy in hand: the last entry's chain value and the number of entries. Empty
    // outside compliance mode or when the trail cannot be read.
    static QString headLine(const Database& database);
    // The same line as the first audit entry of a report (under "System", now).
    static std::optional<UserLog> headEntry(const Database& database);

    // Compliance mode as the anchor holds it; nullopt when no anchor was found at start.
    static std::optional<bool> anchoredComplianceMode();
    static void setAnchoredComplianceMode(bool on);

    // Forgets the run's state (tests: a new "program start").
    static void forget();
};
