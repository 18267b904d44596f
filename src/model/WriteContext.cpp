/*
 * Forwards each row operation of a save to EntityTable on the shared connection and turns any
 * reported error into the context's failed state. Every wrapper passes a local error string and,
 * on failure, hands it to fail(), which keeps only the first reason, while the caller still gets
 * the operation's own result.
 */
#include "model/WriteContext.h"

#include "model/EntityTable.h"
#include "model/SqlConnection.h"

WriteContext::WriteContext(SqlConnection& connection) : connection_(connection) {}

void WriteContext::fail(const QString& reason) {
    // Later failures never overwrite the first reason: if an insert fails with A and then an
    // update fails with B, error() still reads A.
    if (!failed_) error_ = reason;
    failed_ = true;
}

std::optional<qint64> WriteContext::insertRow(const EntityInfo& entity, const StoredRow& row) {
    QString error;
    const std::optional<qint64> id = EntityTable::insert(connection_, entity, row, &error);
    if (!id) fail(error);
    return id;
}

bool WriteContext::updateRow(const EntityInfo& entity, const StoredRow& row) {
    QString error;
    if (EntityTable::update(connection_, entity, row, &error)) return true;
    fail(error);
    return false;
}

bool WriteContext::removeRow(const EntityInfo& entity, qint64 rowId) {
    QString error;
    const std::optional<qint64> removed = EntityTable::remove(connection_, entity, rowId, &error);
    if (!removed) {
        fail(error);
        return false;
    }
    // A delete that matched no row returns false without failing the save; only a statement error
    // (nullopt) fails it.
    return *removed > 0;
}

std::optional<qint64> WriteContext::removeRows(const EntityInfo& entity,
                                               const QList<FetchCondition>& conditions) {
    QString error;
    const std::optional<qint64> removed =
        EntityTable::removeWhere(connection_, entity, conditions, &error);
    if (!removed) fail(error);
    return removed;
}

QList<StoredRow> WriteContext::selectRows(const EntityInfo& entity, const FetchRequest& request) {
    QList<StoredRow> rows;
    QString error;
    if (!EntityTable::select(connection_, entity, request, &rows, &error)) {
        fail(error);
        // Partial rows from a failed select are dropped, so a fetch returns an empty list rather
        // than a fragment.
        rows.clear();
    }
    return rows;
}

std::optional<qint64> WriteContext::countRows(const EntityInfo& entity,
                                              const FetchRequest& request) {
    QString error;
    const std::optional<qint64> result = EntityTable::count(connection_, entity, request, &error);
    if (!result) fail(error);
    return result;
}
