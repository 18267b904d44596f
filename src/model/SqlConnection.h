#pragma once

#include <QByteArray>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <memory>
#include <optional>

#include "model/ScratchBuffer.h"

// One open SQLite connection of this thread with its prepared statements. Every value reaches
// SQLite as a bound parameter; statement texts are made only by EntityTable from declared names.

class SqlConnection {
  public:
    // `cacheStatements`: keep each prepared statement for reuse (the writer runs the same few
    // statements thousands of times); readers prepare afresh.
    SqlConnection(QSqlDatabase database, bool cacheStatements);
    ~SqlConnection();

    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    // Prepares (or reuses) `sql`, binds `values` in order and executes it. Returns the query
    // positioned before its first row, or null with `error` set. The query stays valid until
    // the same statement runs again or finishStatements(); call finish() on it after reading.
    QSqlQuery* run(const QString& sql, const QVariantList& values, QString* error);

    // run() for a statement whose rows are not needed.
    bool execute(const QString& sql, const QVariantList& values, QString* error);

    // The bytes of one BLOB or TEXT cell (`table`.`column` of row `rowId`), read straight into
    // the returned array: one copy of a large value, where a query holds two (the engine's and
    // the result's) while it runs. nullopt when the cell cannot be read this way (no such row,
    // a NULL or a number, another driver); callers then fall back to a query.
    std::optional<QByteArray> readBlob(const QString& table, const QString& column, qint64 rowId);
    // The same read into `scratch`; the answer shares its block (see ScratchBytes).
    std::optional<ScratchBytes> readBlob(const QString& table, const QString& column, qint64 rowId,
                                         ScratchBuffer& scratch);

    // The text of the first column of the first row, e.g. of a PRAGMA; null text on failure.
    QString scalarText(const QString& sql, QString* error);

    // Drops every kept statement (before the connection closes).
    void finishStatements();

    // Gives back what the connection holds only for speed while it is idle: the kept statements
    // (each keeps the values last bound to it, e.g. a saved read's whole archive) and SQLite's
    // page cache (a transaction's written pages stay cached after it commits).
    void releaseMemory();
    // Bytes of BLOB and text values bound since the connection opened or last released memory.
    qint64 boundBytesSinceRelease() const { return boundBytes_; }

    QSqlDatabase& database() { return database_; }

  private:
    // Opens the cell for reading and hands its size and a reader to `read`; nullopt when the
    // cell cannot be opened.
    template <class Result, class Read>
    std::optional<Result> withBlob(const QString& table, const QString& column, qint64 rowId,
                                   Read read);

    QSqlDatabase database_;
    bool cacheStatements_;
    QHash<QString, std::shared_ptr<QSqlQuery>> statements_;
    std::shared_ptr<QSqlQuery> uncached_;
    qint64 boundBytes_ = 0;
};
