#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// What to fetch from one entity's table: the rows matching every condition, optionally sorted
// by one attribute, optionally limited. Attribute names are checked against the entity's
// declared attributes; values are always bound, never written into the statement.
struct FetchCondition {
    enum class Op { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual };

    QString attribute;
    Op op = Op::Equal;
    // In the attribute's member type: QString, QDateTime, a number or bool, QByteArray. A null
    // or invalid value matches absent values (Equal) or present ones (NotEqual).
    QVariant value;
};

struct FetchRequest {
    // The entity the request was made for (set by the entity's fetchRequest()); empty means
    // "whichever entity it is used with". Used with another entity, a fetch fails.
    QString entity;
    QList<FetchCondition> conditions;
    // Sort attribute; empty sorts by insertion order. Rows equal in it stay in insertion order
    // (reversed too when descending).
    QString sortBy;
    bool ascending = true;
    // Maximum number of rows; negative means all.
    int limit = -1;
    // When false, bulky attributes (DeviceLog.data) are left empty: a list needs only the small
    // columns, and Database::fetchBlob loads one blob when it is needed.
    bool includeBulky = true;

    FetchRequest& where(const QString& attribute, const QVariant& value) {
        conditions.append({attribute, FetchCondition::Op::Equal, value});
        return *this;
    }
    FetchRequest& where(const QString& attribute, FetchCondition::Op op, const QVariant& value) {
        conditions.append({attribute, op, value});
        return *this;
    }
    FetchRequest& sorted(const QString& attribute, bool ascendingOrder = true) {
        sortBy = attribute;
        ascending = ascendingOrder;
        return *this;
    }
    FetchRequest& limited(int maximum) {
        limit = maximum;
        return *this;
    }
    FetchRequest& withoutBulky() {
        includeBulky = false;
        return *this;
    }
};
