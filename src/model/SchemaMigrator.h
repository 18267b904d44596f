#pragma once

#include <QList>
#include <QString>

#include "model/EntityMapping.h"

class SqlConnection;

// Brings a store file to the current table layout when it is opened. The layout version is the
// file's "PRAGMA user_version"; each migration step takes a store from one version to the next.
// Everything happens in one transaction, and the checks that can refuse a store run before
// anything is written: a store that cannot be brought up to date is left exactly as it was.
class SchemaMigrator {
  public:
    // The layout this program writes.
    static constexpr int kCurrentVersion = 2;

    // The entities of the store, one table each.
    static const QList<EntityInfo>& entities();

    // A cheap look at a file before SQLite opens it: true when there is no file yet, or it is
    // empty, or it begins with the SQLite header. Anything else is not ours to open.
    static bool looksLikeStore(const QString& path, QString* error);

    // Checks the store on `connection` and migrates it to kCurrentVersion, then switches it to
    // the write-ahead journal. False with `error` set when the store is not a database, was
    // written by a newer layout, or holds something under an entity's name that cannot become
    // that entity's table; nothing is written then.
    static bool migrate(SqlConnection& connection, QString* error);

  private:
    struct TableState;
    static bool inspect(SqlConnection& connection, QList<TableState>* states, QString* error);
    static bool completeTables(SqlConnection& connection, QString* error);
    static bool adoptUnversionedStore(SqlConnection& connection, QString* error);
    static bool sealAuditTrail(SqlConnection& connection, QString* error);
};
