/*
 * Converts member values to the forms SQLite stores and back, and checks a caller's comparison
 * value against an attribute's type before it reaches a WHERE clause. Reading back is lenient:
 * NULL or unreadable values become empty optionals or zero, so a row written by another tool still
 * loads. conditionValue separates a NULL test (an invalid QVariant) from a value that cannot match
 * the type (nullopt).
 */
#include "model/EntityMapping.h"

#include <cmath>

// Linear, case-sensitive scan. -1 is how EntityTable detects a name the entity does not declare,
// so an unknown caller name never reaches SQL.
int EntityInfo::indexOf(const QString& attribute) const {
    for (qsizetype i = 0; i < attributes.size(); ++i) {
        if (attributes.at(i).name == attribute) return static_cast<int>(i);
    }
    return -1;
}

namespace EntityStorage {

QVariant toStored(const std::optional<QString>& value) {
    return value ? QVariant(*value) : QVariant();
}

QVariant toStored(const std::optional<QDateTime>& value) {
    // An invalid QDateTime is stored as NULL, like an absent one, so it reads back as nullopt
    // rather than as an invalid date.
    if (!value || !value->isValid()) return {};
    return QVariant(value->toMSecsSinceEpoch());
}

QVariant toStored(qint16 value) {
    return QVariant(static_cast<int>(value));
}

QVariant toStored(qint32 value) {
    return QVariant(static_cast<int>(value));
}

QVariant toStored(float value) {
    return QVariant(static_cast<double>(value));
}

QVariant toStored(bool value) {
    return QVariant(value ? 1 : 0);
}

QVariant toStored(const QByteArray& value) {
    // A null array becomes NULL, while an empty non-null array is stored as a zero-length blob.
    return value.isNull() ? QVariant() : QVariant(value);
}

namespace {

bool isAbsent(const QVariant& stored) {
    return !stored.isValid() || stored.isNull();
}

qint64 storedInteger(const QVariant& stored) {
    if (isAbsent(stored)) return 0;
    bool ok = false;
    const qint64 value = stored.toLongLong(&ok);
    if (ok) return value;
    // A REAL in an integer column (written by hand or by another tool): cut towards zero.
    const double real = stored.toDouble(&ok);
    // Non-numeric text, NaN or infinity give 0 rather than failing the load. Otherwise 3.9 becomes
    // 3 and -3.9 becomes -3.
    if (!ok || !std::isfinite(real)) return 0;
    return static_cast<qint64>(real);
}

}  // namespace

void fromStored(const QVariant& stored, std::optional<QString>& out) {
    if (isAbsent(stored)) {
        out.reset();
    } else {
        out = stored.toString();
    }
}

void fromStored(const QVariant& stored, std::optional<QDateTime>& out) {
    if (isAbsent(stored)) {
        out.reset();
        return;
    }
    bool ok = false;
    const qint64 ms = stored.toLongLong(&ok);
    if (!ok) {
        out.reset();
        return;
    }
    // Rebuilt in UTC, so the same instant comes back whatever the machine's zone. A value that
    // does not convert to an integer yields nullopt.
    out = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

void fromStored(const QVariant& stored, qint16& out) {
    out = static_cast<qint16>(storedInteger(stored));
}

void fromStored(const QVariant& stored, qint32& out) {
    out = static_cast<qint32>(storedInteger(stored));
}

void fromStored(const QVariant& stored, float& out) {
    out = isAbsent(stored) ? 0.0f : static_cast<float>(stored.toDouble());
}

void fromStored(const QVariant& stored, bool& out) {
    // Any non-zero stored integer reads as true. A REAL 0.5 is first cut to 0, so it reads as
    // false.
    out = storedInteger(stored) != 0;
}

void fromStored(const QVariant& stored, QByteArray& out) {
    out = isAbsent(stored) ? QByteArray() : stored.toByteArray();
}

std::optional<QVariant> conditionValue(AttributeType type, const QVariant& value) {
    if (!value.isValid() || value.isNull()) return QVariant();
    bool ok = false;
    switch (type) {
        case AttributeType::Text:
            if (!value.canConvert<QString>()) return std::nullopt;
            return QVariant(value.toString());
        case AttributeType::Date: {
            // Only a real QDateTime is accepted, not text or a millisecond count, so a date column
            // is never compared with an unconverted value.
            if (value.metaType() != QMetaType::fromType<QDateTime>()) return std::nullopt;
            const QDateTime date = value.toDateTime();
            if (!date.isValid()) return QVariant();
            return QVariant(date.toMSecsSinceEpoch());
        }
        case AttributeType::Int16:
        case AttributeType::Int32: {
            const qint64 number = value.toLongLong(&ok);
            if (!ok) return std::nullopt;
            return QVariant(number);
        }
        case AttributeType::Float: {
            const double number = value.toDouble(&ok);
            if (!ok) return std::nullopt;
            // Compare in the precision the attribute is held in.
            return QVariant(static_cast<double>(static_cast<float>(number)));
        }
        case AttributeType::Boolean:
            // A bool becomes 0/1, matching toStored(bool). Any other number counts as true when
            // non-zero, so 5 compares as 1.
            if (value.metaType() == QMetaType::fromType<bool>())
                return QVariant(value.toBool() ? 1 : 0);
            {
                const qint64 number = value.toLongLong(&ok);
                if (!ok) return std::nullopt;
                return QVariant(number != 0 ? 1 : 0);
            }
        case AttributeType::Bytes:
            if (value.metaType() != QMetaType::fromType<QByteArray>()) return std::nullopt;
            return QVariant(value.toByteArray());
    }
    return std::nullopt;
}

}  // namespace EntityStorage
