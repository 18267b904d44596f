/*
 * Builds and runs every SQL statement for an entity from its EntityInfo. Table and column names
 * come only from the mapping and are double-quoted, while caller values travel as bound
 * parameters. select, count and removeWhere share whereClause to turn FetchConditions into a
 * parameterised WHERE. insert and update take a StoredRow whose values follow declaration order.
 * Rows are addressed by SQLite's rowid, which the id column of createTableStatement aliases.
 */
#include "model/EntityTable.h"

#include <QSqlQuery>
#include <algorithm>

#include "model/ScratchBuffer.h"
#include "model/SqlConnection.h"

namespace {

// Maps each operator to its SQL text. The empty fallback is reached only by a value outside the
// enum.
QString comparison(FetchCondition::Op op) {
    switch (op) {
        case FetchCondition::Op::Equal:
            return QStringLiteral("=");
        case FetchCondition::Op::NotEqual:
            return QStringLiteral("<>");
        case FetchCondition::Op::Less:
            return QStringLiteral("<");
        case FetchCondition::Op::LessOrEqual:
            return QStringLiteral("<=");
        case FetchCondition::Op::Greater:
            return QStringLiteral(">");
        case FetchCondition::Op::GreaterOrEqual:
            return QStringLiteral(">=");
    }
    return {};
}

// A request with an empty entity name is accepted for any table. A request made for another entity
// is refused, so one entity's conditions never run against another table.
bool requestFitsEntity(const EntityInfo& entity, const FetchRequest& request, QString* error) {
    if (!request.entity.isEmpty() && request.entity != entity.name) {
        if (error) {
            *error = QStringLiteral("a fetch request for %1 used with %2")
                         .arg(request.entity, entity.name);
        }
        return false;
    }
    return true;
}

}  // namespace

// Doubles embedded quotes: a"b becomes "a""b", so a name can never end the identifier early.
QString EntityTable::quoted(const QString& identifier) {
    QString text = identifier;
    text.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Dates, 16- and 32-bit numbers and booleans all use INTEGER, matching toStored's int and
// millisecond forms. Floats use REAL.
QString EntityTable::columnType(AttributeType type) {
    switch (type) {
        case AttributeType::Text:
            return QStringLiteral("TEXT");
        case AttributeType::Date:
        case AttributeType::Int16:
        case AttributeType::Int32:
        case AttributeType::Boolean:
            return QStringLiteral("INTEGER");
        case AttributeType::Float:
            return QStringLiteral("REAL");
        case AttributeType::Bytes:
            return QStringLiteral("BLOB");
    }
    return {};
}

// Appends one bound value per '?' in the order the marks appear. values is appended to, not
// cleared, so select can add the LIMIT value after it. On error, clause is left unwritten.
bool EntityTable::whereClause(const EntityInfo& entity, const QList<FetchCondition>& conditions,
                              QString* clause, QVariantList* values, QString* error) {
    QStringList parts;
    for (const FetchCondition& condition : conditions) {
        const int index = entity.indexOf(condition.attribute);
        // Unknown names are refused before any SQL is built. The name echoed in the error is cut
        // to 64 characters.
        if (index < 0) {
            if (error) {
                *error = QStringLiteral("%1 has no attribute %2")
                             .arg(entity.name, condition.attribute.left(64));
            }
            return false;
        }
        const AttributeInfo& attribute = entity.attributes.at(index);
        const std::optional<QVariant> stored =
            EntityStorage::conditionValue(attribute.type, condition.value);
        // nullopt means the value's type does not fit, for example text compared with a Date
        // column.
        if (!stored) {
            if (error) {
                *error = QStringLiteral("a value of type %1 cannot be compared with %2.%3")
                             .arg(QString::fromLatin1(condition.value.typeName()), entity.name,
                                  attribute.name);
            }
            return false;
        }
        const QString column = quoted(attribute.name);
        // An invalid stored value stands for NULL, which SQL never matches with = or <. So Equal
        // becomes IS NULL, NotEqual becomes IS NOT NULL, and the other operators are refused.
        if (!stored->isValid()) {
            switch (condition.op) {
                case FetchCondition::Op::Equal:
                    parts.append(column + QStringLiteral(" IS NULL"));
                    continue;
                case FetchCondition::Op::NotEqual:
                    parts.append(column + QStringLiteral(" IS NOT NULL"));
                    continue;
                default:
                    if (error) {
                        *error =
                            QStringLiteral("an absent value can only be compared for equality");
                    }
                    return false;
            }
        }
        // For example, logTime >= t gives "logTime" >= ? and appends t in milliseconds to values.
        // Several conditions are joined by AND.
        parts.append(column + QLatin1Char(' ') + comparison(condition.op) + QStringLiteral(" ?"));
        values->append(*stored);
    }
    *clause = parts.isEmpty() ? QString() : QStringLiteral(" WHERE ") + parts.join(" AND ");
    return true;
}

bool EntityTable::select(SqlConnection& connection, const EntityInfo& entity,
                         const FetchRequest& request, QList<StoredRow>* rows, QString* error) {
    if (!requestFitsEntity(entity, request, error)) return false;
    // rowid is always result column 0. loaded records which attribute each later column holds,
    // since bulky attributes may be skipped.
    QStringList columns{QStringLiteral("rowid")};
    QList<int> loaded;
    for (qsizetype i = 0; i < entity.attributes.size(); ++i) {
        const AttributeInfo& attribute = entity.attributes.at(i);
        if (attribute.bulky() && !request.includeBulky) continue;
        columns.append(quoted(attribute.name));
        loaded.append(static_cast<int>(i));
    }
    QString where;
    QVariantList values;
    if (!whereClause(entity, request.conditions, &where, &values, error)) return false;

    // rowid is the final sort key, so rows that tie on sortBy keep a stable order. Descending by
    // logTime gives "logTime" DESC, rowid DESC.
    QString order = QStringLiteral(" ORDER BY ");
    const QString direction = request.ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC");
    if (!request.sortBy.isEmpty()) {
        const int index = entity.indexOf(request.sortBy);
        if (index < 0) {
            if (error) {
                *error = QStringLiteral("%1 has no attribute %2")
                             .arg(entity.name, request.sortBy.left(64));
            }
            return false;
        }
        order += quoted(entity.attributes.at(index).name) + direction + QStringLiteral(", ");
    }
    order += QStringLiteral("rowid") + direction;

    QString sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
                  QStringLiteral(" FROM ") + quoted(entity.name) + where + order;
    // A negative limit means no limit. The limit is bound after the WHERE values, matching its
    // mark's place at the end of the SQL.
    if (request.limit >= 0) {
        sql += QStringLiteral(" LIMIT ?");
        values.append(QVariant(static_cast<qint64>(request.limit)));
    }

    QSqlQuery* query = connection.run(sql, values, error);
    if (!query) return false;
    while (query->next()) {
        StoredRow row;
        row.rowId = query->value(0).toLongLong();
        // Slots for skipped bulky columns and for SQL NULLs stay invalid QVariants.
        row.values.resize(entity.attributes.size());
        for (qsizetype column = 0; column < loaded.size(); ++column) {
            // Result field 0 is rowid, so loaded column n is field n+1.
            const int field = static_cast<int>(column) + 1;
            if (!query->isNull(field)) row.values[loaded.at(column)] = query->value(field);
        }
        rows->append(std::move(row));
    }
    query->finish();
    return true;
}

std::optional<qint64> EntityTable::count(SqlConnection& connection, const EntityInfo& entity,
                                         const FetchRequest& request, QString* error) {
    if (!requestFitsEntity(entity, request, error)) return std::nullopt;
    QString where;
    QVariantList values;
    if (!whereClause(entity, request.conditions, &where, &values, error)) return std::nullopt;
    QSqlQuery* query = connection.run(
        QStringLiteral("SELECT COUNT(*) FROM ") + quoted(entity.name) + where, values, error);
    if (!query) return std::nullopt;
    std::optional<qint64> result;
    // nullopt when the query fails or returns no row.
    if (query->next()) result = query->value(0).toLongLong();
    query->finish();
    return result;
}

std::optional<QVariant> EntityTable::value(SqlConnection& connection, const EntityInfo& entity,
                                           qint64 rowId, const QString& attribute, QString* error) {
    const int index = entity.indexOf(attribute);
    if (index < 0) {
        if (error)
            *error = QStringLiteral("%1 has no attribute %2").arg(entity.name, attribute.left(64));
        return std::nullopt;
    }
    QSqlQuery* query = connection.run(
        QStringLiteral("SELECT ") + quoted(entity.attributes.at(index).name) +
            QStringLiteral(" FROM ") + quoted(entity.name) + QStringLiteral(" WHERE rowid = ?"),
        {QVariant(rowId)}, error);
    if (!query) return std::nullopt;
    std::optional<QVariant> result;
    // The outer nullopt means failure or no row with that id. A stored NULL gives a present but
    // invalid QVariant.
    if (query->next()) result = query->isNull(0) ? QVariant() : query->value(0);
    query->finish();
    return result;
}

std::optional<QByteArray> EntityTable::bytes(SqlConnection& connection, const EntityInfo& entity,
                                             qint64 rowId, const QString& attribute,
                                             QString* error) {
    const int index = entity.indexOf(attribute);
    if (index >= 0) {
        // Tries the connection's direct blob read first. When that yields nothing (an unknown
        // attribute, or a value it cannot read as a blob), the value is fetched by an ordinary
        // SELECT and converted, with NULL becoming an empty array.
        if (auto direct = connection.readBlob(entity.name, entity.attributes.at(index).name, rowId))
            return direct;
    }
    const std::optional<QVariant> stored = value(connection, entity, rowId, attribute, error);
    if (!stored) return std::nullopt;
    QByteArray out;
    EntityStorage::fromStored(*stored, out);
    return out;
}

// Same lookup, but the bytes land in the caller's ScratchBuffer rather than a new QByteArray. The
// fallback calls the QByteArray overload, which tries the direct read once more before querying.
std::optional<ScratchBytes> EntityTable::bytes(SqlConnection& connection, const EntityInfo& entity,
                                               qint64 rowId, const QString& attribute,
                                               QString* error, ScratchBuffer& scratch) {
    const int index = entity.indexOf(attribute);
    if (index >= 0) {
        if (auto direct =
                connection.readBlob(entity.name, entity.attributes.at(index).name, rowId, scratch))
            return direct;
    }
    // A value the engine cannot hand out as a blob (a number, NULL) is small: copied in.
    const std::optional<QByteArray> stored = bytes(connection, entity, rowId, attribute, error);
    if (!stored) return std::nullopt;
    // An empty or NULL value gives an empty ScratchBytes without touching the buffer.
    if (stored->isEmpty()) return ScratchBytes();
    return scratch.fill(size_t(stored->size()), [&stored](char* into) {
        std::copy(stored->cbegin(), stored->cend(), into);
        return true;
    });
}

std::optional<qint64> EntityTable::insert(SqlConnection& connection, const EntityInfo& entity,
                                          const StoredRow& row, QString* error) {
    // The row must carry exactly one value per attribute, in declaration order, as
    // EntityMapping::toRow produces.
    if (row.values.size() != entity.attributes.size()) {
        if (error) *error = QStringLiteral("a %1 row of the wrong shape").arg(entity.name);
        return std::nullopt;
    }
    QStringList columns;
    QStringList marks;
    // Every attribute is written, bulky ones included. The id column is left out, so SQLite
    // assigns the next id.
    for (const AttributeInfo& attribute : entity.attributes) {
        columns.append(quoted(attribute.name));
        marks.append(QStringLiteral("?"));
    }
    const QString sql = QStringLiteral("INSERT INTO ") + quoted(entity.name) +
                        QStringLiteral(" (") + columns.join(QStringLiteral(", ")) +
                        QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) +
                        QStringLiteral(")");
    QSqlQuery* query = connection.run(sql, row.values, error);
    if (!query) return std::nullopt;
    const QVariant id = query->lastInsertId();
    query->finish();
    // An invalid id means the driver reported none, which is treated as failure.
    if (!id.isValid()) {
        if (error) *error = QStringLiteral("no row id for the new %1 row").arg(entity.name);
        return std::nullopt;
    }
    return id.toLongLong();
}

bool EntityTable::update(SqlConnection& connection, const EntityInfo& entity, const StoredRow& row,
                         QString* error) {
    if (row.values.size() != entity.attributes.size()) {
        if (error) *error = QStringLiteral("a %1 row of the wrong shape").arg(entity.name);
        return false;
    }
    QStringList assignments;
    for (const AttributeInfo& attribute : entity.attributes) {
        assignments.append(quoted(attribute.name) + QStringLiteral(" = ?"));
    }
    // Every column is rewritten, bulky ones included, so a bulky slot left invalid is written as
    // NULL. The rowid is bound last, matching the WHERE mark.
    QVariantList values = row.values;
    values.append(QVariant(row.rowId));
    QSqlQuery* query = connection.run(
        QStringLiteral("UPDATE ") + quoted(entity.name) + QStringLiteral(" SET ") +
            assignments.join(QStringLiteral(", ")) + QStringLiteral(" WHERE rowid = ?"),
        values, error);
    if (!query) return false;
    const int changed = query->numRowsAffected();
    query->finish();
    // Zero changed rows means no row has that id, and that is reported as a failure.
    if (changed < 1) {
        if (error) *error = QStringLiteral("no %1 row with id %2").arg(entity.name).arg(row.rowId);
        return false;
    }
    return true;
}

std::optional<qint64> EntityTable::remove(SqlConnection& connection, const EntityInfo& entity,
                                          qint64 rowId, QString* error) {
    QSqlQuery* query = connection.run(
        QStringLiteral("DELETE FROM ") + quoted(entity.name) + QStringLiteral(" WHERE rowid = ?"),
        {QVariant(rowId)}, error);
    if (!query) return std::nullopt;
    // Returns the number of deleted rows: 0 when the id is absent, which is not an error.
    const int changed = query->numRowsAffected();
    query->finish();
    return changed;
}

// With no conditions the WHERE clause is empty, so every row of the table is deleted.
std::optional<qint64> EntityTable::removeWhere(SqlConnection& connection, const EntityInfo& entity,
                                               const QList<FetchCondition>& conditions,
                                               QString* error) {
    QString where;
    QVariantList values;
    if (!whereClause(entity, conditions, &where, &values, error)) return std::nullopt;
    QSqlQuery* query =
        connection.run(QStringLiteral("DELETE FROM ") + quoted(entity.name) + where, values, error);
    if (!query) return std::nullopt;
    const int changed = query->numRowsAffected();
    query->finish();
    return changed;
}

QString EntityTable::createTableStatement(const EntityInfo& entity) {
    // An explicit integer key keeps row ids stable, and AUTOINCREMENT never hands the id of a
    // deleted saved read to a new one (a list still showing the old row must not reach it).
    QStringList columns{QStringLiteral("\"id\" INTEGER PRIMARY KEY AUTOINCREMENT")};
    // Bulky columns go last: SQLite walks a large value's overflow pages to reach any column
    // stored after it, which would make the list fetch (without them) read every archive.
    for (const bool bulky : {false, true}) {
        // Two passes keep declaration order within each group, placing non-bulky attributes first
        // and bulky ones after them.
        for (const AttributeInfo& attribute : entity.attributes) {
            if (attribute.bulky() != bulky) continue;
            columns.append(quoted(attribute.name) + QLatin1Char(' ') + columnType(attribute.type));
        }
    }
    return QStringLiteral("CREATE TABLE ") + quoted(entity.name) + QStringLiteral(" (") +
           columns.join(QStringLiteral(", ")) + QStringLiteral(")");
}

// Uses the same column type as createTableStatement, so a column added to an older table matches a
// fresh one. Existing rows get NULL in the new column.
QString EntityTable::addColumnStatement(const EntityInfo& entity, const AttributeInfo& attribute) {
    return QStringLiteral("ALTER TABLE ") + quoted(entity.name) + QStringLiteral(" ADD COLUMN ") +
           quoted(attribute.name) + QLatin1Char(' ') + columnType(attribute.type);
}

// DeviceLog's logid gives idx_DeviceLog_logid. The caller quotes the result.
QString EntityTable::indexName(const EntityInfo& entity, const AttributeInfo& attribute) {
    return QStringLiteral("idx_%1_%2").arg(entity.name, attribute.name);
}

// One index per indexed attribute. IF NOT EXISTS lets the statements run again on a table that
// already has them.
QStringList EntityTable::createIndexStatements(const EntityInfo& entity) {
    QStringList statements;
    for (const AttributeInfo& attribute : entity.attributes) {
        if (!attribute.indexed()) continue;
        statements.append(QStringLiteral("CREATE INDEX IF NOT EXISTS ") +
                          quoted(indexName(entity, attribute)) + QStringLiteral(" ON ") +
                          quoted(entity.name) + QStringLiteral(" (") + quoted(attribute.name) +
                          QStringLiteral(")"));
    }
    return statements;
}
