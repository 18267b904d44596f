#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "model/UserLog.h"

class Database;
class WriteContext;

// The audit trail's tamper evidence. Every entry carries a SHA-256 value over its own content
// and the value of the entry stored before it (UserLog::chain), so rewriting, inserting or
// deleting a row in the middle of the trail breaks the chain from that row on. It cannot show
// rows cut off the end of the trail, nor stop somebody with the database file from deleting
// it; it shows that the rows that are there are the ones the program wrote.
class AuditChain {
  public:
    // The chain value of `entry` stored after an entry whose value is `previous` ("" for the
    // first entry).
    static QString link(const QString& previous, const UserLog& entry);

    // The chain value of the last stored entry, read inside a save ("" for an empty trail).
    static QString lastValue(WriteContext& context);

    // The first entry (rows in store order) whose chain value does not follow from its
    // content and its predecessor; nullopt when the whole trail checks.
    static std::optional<qint64> firstBreak(const QList<UserLog>& rowsInStoreOrder);
    // firstBreak over the whole stored trail.
    static std::optional<qint64> verify(const Database& database);

    // A trail written before entries were chained gets its values once, in store order, when
    // no entry holds one yet. Later rows without a value are not sealed: they are breaks.
    static bool sealUnchained(Database& database);
};
