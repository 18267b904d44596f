#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <memory>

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

    // The text of the first column of the first row, e.g. of a PRAGMA; null text on failure.
    QString scalarText(const QString& sql, QString* error);

    // Drops every kept statement (before the connection closes).
    void finishStatements();

    QSqlDatabase& database() { return database_; }

  private:
    QSqlDatabase database_;
    bool cacheStatements_;
    QHash<QString, std::shared_ptr<QSqlQuery>> statements_;
    std::shared_ptr<QSqlQuery> uncached_;
};
