/*
 * Runs SQL on one Qt SQLite connection and reads single cells directly through the SQLite C
 * interface. run() prepares or reuses a forward-only query, binds values by position, tallies
 * bound text and BLOB bytes, and executes it; execute() and scalarText() wrap it and finish the
 * query afterwards. releaseMemory() and the blob readers use the raw sqlite3 handle only when the
 * driver reports one, and otherwise skip that step or return nullopt.
 */
#include "model/SqlConnection.h"

#include <sqlite3.h>

#include <QSqlDriver>
#include <QSqlError>
#include <algorithm>

namespace {
// Cap on distinct kept statements; reaching it empties the whole cache, which then refills from
// the next statement on.
constexpr qsizetype kMaxCachedStatements = 256;
}  // namespace

SqlConnection::SqlConnection(QSqlDatabase database, bool cacheStatements)
    : database_(std::move(database)), cacheStatements_(cacheStatements) {}

SqlConnection::~SqlConnection() {
    finishStatements();
}

QSqlQuery* SqlConnection::run(const QString& sql, const QVariantList& values, QString* error) {
    std::shared_ptr<QSqlQuery> query;
    if (cacheStatements_) {
        auto it = statements_.find(sql);
        // A cache hit reuses the prepared statement; the exact SQL text is the key, so texts
        // differing only in spacing are prepared separately.
        if (it != statements_.end()) query = it.value();
    }
    if (!query) {
        query = std::make_shared<QSqlQuery>(database_);
        query->setForwardOnly(true);
        if (!query->prepare(sql)) {
            if (error) *error = query->lastError().text();
            return nullptr;
        }
        if (cacheStatements_) {
            // The writer runs a handful of distinct statements; a save block building many
            // different fetches must not grow the cache without end.
            if (statements_.size() >= kMaxCachedStatements) statements_.clear();
            statements_.insert(sql, query);
        } else {
            // Holds the uncached query so the raw pointer returned below stays valid until the
            // next run().
            uncached_ = query;
        }
    } else {
        // Resets a reused statement, discarding rows left from its previous run, before the new
        // values are bound.
        query->finish();
    }
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QVariant& value = values.at(i);
        // Only byte arrays and strings count toward boundBytes_; a string counts two bytes per
        // UTF-16 unit, so "abc" adds 6.
        if (value.typeId() == QMetaType::QByteArray)
            boundBytes_ += value.toByteArray().size();
        else if (value.typeId() == QMetaType::QString)
            boundBytes_ += value.toString().size() * qint64(sizeof(QChar));
        query->bindValue(static_cast<int>(i), value);
    }
    if (!query->exec()) {
        if (error) *error = query->lastError().text();
        query->finish();
        return nullptr;
    }
    return query.get();
}

bool SqlConnection::execute(const QString& sql, const QVariantList& values, QString* error) {
    QSqlQuery* query = run(sql, values, error);
    if (!query) return false;
    query->finish();
    return true;
}

QString SqlConnection::scalarText(const QString& sql, QString* error) {
    QSqlQuery* query = run(sql, {}, error);
    if (!query) return {};
    QString text;
    if (query->next()) {
        text = query->value(0).toString();
        // A NULL or empty cell becomes empty, not null, text, so callers can tell a result from
        // the null text returned on failure.
        if (text.isNull()) text = QStringLiteral("");
    } else if (error) {
        *error = QStringLiteral("no result from: %1").arg(sql);
    }
    query->finish();
    return text;
}

void SqlConnection::finishStatements() {
    statements_.clear();
    uncached_.reset();
}

void SqlConnection::releaseMemory() {
    finishStatements();
    boundBytes_ = 0;
    const QVariant handle = database_.driver() ? database_.driver()->handle() : QVariant();
    // Only a QSQLITE handle reports the type name "sqlite3*"; with any other driver the page cache
    // is left alone, though kept statements and the byte tally are already cleared.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) return;
    if (sqlite3* const db = *static_cast<sqlite3* const*>(handle.constData()))
        sqlite3_db_release_memory(db);
}

template <class Result, class Read>
std::optional<Result> SqlConnection::withBlob(const QString& table, const QString& column,
                                              qint64 rowId, Read read) {
    const QVariant handle = database_.driver() ? database_.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) return std::nullopt;
    sqlite3* const db = *static_cast<sqlite3* const*>(handle.constData());
    if (db == nullptr) return std::nullopt;
    sqlite3_blob* blob = nullptr;
    // Flag 0 opens the cell read-only; the row is addressed by its rowid in the main database.
    if (sqlite3_blob_open(db, "main", table.toUtf8().constData(), column.toUtf8().constData(),
                          rowId, 0, &blob) != SQLITE_OK) {
        // The handle is still allocated on failure and must be closed.
        sqlite3_blob_close(blob);
        return std::nullopt;
    }
    const std::unique_ptr<sqlite3_blob, int (*)(sqlite3_blob*)> closer(blob, sqlite3_blob_close);
    const int size = std::max(sqlite3_blob_bytes(blob), 0);
    // read gets the size and a reader that copies the whole cell from offset 0 into its buffer; a
    // zero size succeeds without touching the buffer.
    return read(size, [blob, size](char* into) {
        return size == 0 || sqlite3_blob_read(blob, into, size, 0) == SQLITE_OK;
    });
}

std::optional<QByteArray> SqlConnection::readBlob(const QString& table, const QString& column,
                                                  qint64 rowId) {
    return withBlob<QByteArray>(table, column, rowId,
                                [](int size, const auto& readInto) -> std::optional<QByteArray> {
                                    if (size == 0) return QByteArray();
                                    // Left uninitialized because the read overwrites all size
                                    // bytes; a failed read discards the array.
                                    QByteArray bytes(size, Qt::Uninitialized);
                                    if (!readInto(bytes.data())) return std::nullopt;
                                    return bytes;
                                });
}

std::optional<ScratchBytes> SqlConnection::readBlob(const QString& table, const QString& column,
                                                    qint64 rowId, ScratchBuffer& scratch) {
    return withBlob<ScratchBytes>(
        table, column, rowId,
        [&scratch](int size, const auto& readInto) -> std::optional<ScratchBytes> {
            // An empty cell gives an empty result without touching scratch.
            if (size == 0) return ScratchBytes();
            return scratch.fill(size_t(size), readInto);
        });
}
