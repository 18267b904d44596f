#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "model/EntityMapping.h"
#include "model/FetchRequest.h"

class ScratchBuffer;
class ScratchBytes;
class SqlConnection;

// The statements on one entity's table. Table and column names come only from the entity's
// declared EntityInfo (and are quoted); every value from a caller is a bound parameter. An
// attribute name that the entity does not declare fails the operation instead of reaching SQL.
class EntityTable {
  public:
    // Rows matching the request, with all attributes (bulky ones left invalid unless
    // request.includeBulky). Returns false with `error` set on a bad request or an SQL failure.
    static bool select(SqlConnection& connection, const EntityInfo& entity,
                       const FetchRequest& request, QList<StoredRow>* rows, QString* error);

    // Number of rows matching the request's conditions (sort, limit and bulky are ignored).
    static std::optional<qint64> count(SqlConnection& connection, const EntityInfo& entity,
                                       const FetchRequest& request, QString* error);

    // One attribute of one row; nullopt when there is no such row or on failure (`error` set
    // only for failures). A NULL value gives an invalid QVariant.
    static std::optional<QVariant> value(SqlConnection& connection, const EntityInfo& entity,
                                         qint64 rowId, const QString& attribute, QString* error);
    // value() for a data attribute, as bytes (a NULL gives empty bytes). A large value is read
    // straight from the store, without the query's second copy.
    static std::optional<QByteArray> bytes(SqlConnection& connection, const EntityInfo& entity,
                                           qint64 rowId, const QString& attribute, QString* error);
    // bytes() read into `scratch` (see SqlConnection::readBlob).
    static std::optional<ScratchBytes> bytes(SqlConnection& connection, const EntityInfo& entity,
                                             qint64 rowId, const QString& attribute, QString* error,
                                             ScratchBuffer& scratch);

    // A new row from `row.values` (row.rowId is ignored); returns the new row id.
    static std::optional<qint64> insert(SqlConnection& connection, const EntityInfo& entity,
                                        const StoredRow& row, QString* error);

    // Writes every attribute of the row with id row.rowId. False when no such row exists
    // (`error` says so) or on failure.
    static bool update(SqlConnection& connection, const EntityInfo& entity, const StoredRow& row,
                       QString* error);

    // Deletes rows; returns how many were deleted, nullopt on failure.
    static std::optional<qint64> remove(SqlConnection& connection, const EntityInfo& entity,
                                        qint64 rowId, QString* error);
    static std::optional<qint64> removeWhere(SqlConnection& connection, const EntityInfo& entity,
                                             const QList<FetchCondition>& conditions,
                                             QString* error);

    // Schema statements of the current layout.
    static QString createTableStatement(const EntityInfo& entity);
    static QString addColumnStatement(const EntityInfo& entity, const AttributeInfo& attribute);
    static QStringList createIndexStatements(const EntityInfo& entity);
    static QString indexName(const EntityInfo& entity, const AttributeInfo& attribute);
    // The declared SQL type of an attribute's column.
    static QString columnType(AttributeType type);
    // An identifier in SQL double quotes (names are declared ones; quoting keeps words like
    // "type" or "position" from ever meaning anything but a column).
    static QString quoted(const QString& identifier);

  private:
    static bool whereClause(const EntityInfo& entity, const QList<FetchCondition>& conditions,
                            QString* clause, QVariantList* values, QString* error);
};
