#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <initializer_list>
#include <optional>
#include <variant>

// How the entity classes of the local database map to tables. Each entity declares, once, its
// table name and the list of its attributes bound to its data members; the store builds every
// statement from these lists only, so no table or column name ever comes from a caller's text.

enum class AttributeType { Text, Date, Int16, Int32, Float, Boolean, Bytes };

enum AttributeFlag : unsigned {
    NoAttributeFlags = 0,
    // Searched by value or sorted by: the table gets an index on it.
    IndexedAttribute = 1u << 0,
    // A large blob left out of list fetches (FetchRequest::includeBulky) and loaded on demand.
    BulkyAttribute = 1u << 1,
};

struct AttributeInfo {
    QString name;
    AttributeType type = AttributeType::Text;
    unsigned flags = NoAttributeFlags;

    bool indexed() const { return flags & IndexedAttribute; }
    bool bulky() const { return flags & BulkyAttribute; }
};

// The untyped description of one entity: its table and its columns in declaration order.
struct EntityInfo {
    QString name;
    QList<AttributeInfo> attributes;

    // Position of the attribute with exactly this name, or -1 when the entity has none.
    int indexOf(const QString& attribute) const;
};

// A row as the store reads and writes it: one storage value per attribute, in declaration order
// (an invalid QVariant stands for SQL NULL and for a bulky attribute that was not loaded).
struct StoredRow {
    qint64 rowId = 0;
    QVariantList values;
};

// Conversions between member values and their stored form. Dates are stored as milliseconds
// since 1970 UTC, booleans as 0/1, absent texts, dates and blobs as NULL.
namespace EntityStorage {

QVariant toStored(const std::optional<QString>& value);
QVariant toStored(const std::optional<QDateTime>& value);
QVariant toStored(qint16 value);
QVariant toStored(qint32 value);
QVariant toStored(float value);
QVariant toStored(bool value);
QVariant toStored(const QByteArray& value);

void fromStored(const QVariant& stored, std::optional<QString>& out);
void fromStored(const QVariant& stored, std::optional<QDateTime>& out);
void fromStored(const QVariant& stored, qint16& out);
void fromStored(const QVariant& stored, qint32& out);
void fromStored(const QVariant& stored, float& out);
void fromStored(const QVariant& stored, bool& out);
void fromStored(const QVariant& stored, QByteArray& out);

// A caller's comparison value in the stored form of an attribute of the given type: QDateTime
// for dates, numbers for the number types, text for texts. A null or invalid value gives an
// invalid QVariant (compared as NULL). Returns nullopt when the value does not fit the type.
std::optional<QVariant> conditionValue(AttributeType type, const QVariant& value);

}  // namespace EntityStorage

template <class E>
using AttributeMember =
    std::variant<std::optional<QString> E::*, std::optional<QDateTime> E::*, qint16 E::*,
                 qint32 E::*, float E::*, bool E::*, QByteArray E::*>;

template <class E>
struct AttributeBinding {
    const char* name;
    AttributeMember<E> member;
    unsigned flags = NoAttributeFlags;
};

// The typed mapping of entity E: its EntityInfo plus how to read and write each member.
// E must have a public `qint64 rowId` (0 until the row is stored).
template <class E>
class EntityMapping {
  public:
    EntityMapping(const char* entityName, std::initializer_list<AttributeBinding<E>> bindings)
        : bindings_(bindings) {
        info_.name = QString::fromLatin1(entityName);
        for (const auto& binding : bindings_) {
            info_.attributes.append(
                {QString::fromLatin1(binding.name), typeOf(binding.member), binding.flags});
        }
    }

    const EntityInfo& info() const { return info_; }

    StoredRow toRow(const E& entity) const {
        StoredRow row;
        row.rowId = entity.rowId;
        row.values.reserve(bindings_.size());
        for (const auto& binding : bindings_) {
            row.values.append(std::visit(
                [&entity](auto member) { return EntityStorage::toStored(entity.*member); },
                binding.member));
        }
        return row;
    }

    E fromRow(const StoredRow& row) const {
        E entity;
        entity.rowId = row.rowId;
        for (qsizetype i = 0; i < bindings_.size() && i < row.values.size(); ++i) {
            std::visit(
                [&](auto member) { EntityStorage::fromStored(row.values.at(i), entity.*member); },
                bindings_.at(i).member);
        }
        return entity;
    }

  private:
    static AttributeType typeOf(const AttributeMember<E>& member) {
        static constexpr AttributeType kTypes[] = {AttributeType::Text,  AttributeType::Date,
                                                   AttributeType::Int16, AttributeType::Int32,
                                                   AttributeType::Float, AttributeType::Boolean,
                                                   AttributeType::Bytes};
        return kTypes[member.index()];
    }

    QList<AttributeBinding<E>> bindings_;
    EntityInfo info_;
};

// Specialised by every entity class next to its declaration:
//   template <> struct EntityTraits<DeviceLog> { static const EntityMapping<DeviceLog>& mapping();
//   };
template <class E>
struct EntityTraits;
