#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "base/KeyedArchiver.h"
#include "base/KeyedUnarchiver.h"
#include "devices/DeviceDataRecord.h"

namespace archived_field_detail {
// One visitor from several lambdas.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;
}  // namespace archived_field_detail

// The stored values of a record class as a table of (key, member) pairs in the order they are
// written, and the one way such a table is encoded, decoded and copied. The member's type says
// how its value is stored:
//
//   std::optional<int>        integer number; reading one that does not fit an int fails
//   std::optional<float>      real number; reading one beyond float fails
//   std::optional<double>     real number
//   std::optional<QString>    text
//   std::optional<QDateTime>  date
//   uint64_t                  integer stored directly in the object's entry; a missing key reads 0
//   DeviceDataRecordPtr       a reading, an object of its own
//
// An absent value writes no key, and a missing key leaves the value absent. Keys are stored
// vocabulary: a table's keys and order decide the bytes of every archive written with it.
template <class Owner>
class ArchivedFieldTable {
  public:
    using IntField = std::optional<int> Owner::*;
    using RealField = std::optional<float> Owner::*;
    using NumberField = std::optional<double> Owner::*;
    using TextField = std::optional<QString> Owner::*;
    using DateField = std::optional<QDateTime> Owner::*;
    using DirectField = uint64_t Owner::*;
    using RecordField = DeviceDataRecordPtr Owner::*;

    struct Field {
        const char* key;
        std::variant<IntField, RealField, NumberField, TextField, DateField, DirectField,
                     RecordField>
            member;
    };

    constexpr explicit ArchivedFieldTable(std::span<const Field> fields) : fields_(fields) {}

    // Writes the values of `owner` in table order; `leftOutKey`, when given, is not written.
    void encode(const Owner& owner, KeyedArchiver& coder, std::string_view leftOutKey = {}) const {
        for (const Field& field : fields_) {
            if (!leftOutKey.empty() && leftOutKey == field.key) continue;
            const QString key = QString::fromLatin1(field.key);
            std::visit(
                archived_field_detail::Overloaded{
                    [&](IntField m) {
                        const auto& v = owner.*m;
                        coder.encodeIntNumber(key, v ? std::optional<int64_t>(*v) : std::nullopt);
                    },
                    [&](RealField m) {
                        const auto& v = owner.*m;
                        coder.encodeRealNumber(key, v ? std::optional<double>(*v) : std::nullopt);
                    },
                    [&](NumberField m) { coder.encodeRealNumber(key, owner.*m); },
                    [&](TextField m) { coder.encodeText(key, owner.*m); },
                    [&](DateField m) { coder.encodeDate(key, owner.*m); },
                    [&](DirectField m) {
                        coder.encodeInteger(key, static_cast<int64_t>(owner.*m));
                    },
                    [&](RecordField m) { coder.encodeObject(key, (owner.*m).get()); },
                },
                field.member);
        }
    }

    // Reads the values into `owner` in table order, stopping once the archive has failed.
    void decode(Owner& owner, KeyedUnarchiver& coder) const {
        for (const Field& field : fields_) {
            if (coder.failed()) return;
            const QString key = QString::fromLatin1(field.key);
            std::visit(
                archived_field_detail::Overloaded{
                    [&](IntField m) {
                        if (auto v = coder.decodeInt32Number(key)) owner.*m = *v;
                    },
                    [&](RealField m) {
                        if (auto v = coder.decodeFloatNumber(key)) owner.*m = *v;
                    },
                    [&](NumberField m) { owner.*m = coder.decodeRealNumber(key); },
                    [&](TextField m) { owner.*m = coder.decodeText(key); },
                    [&](DateField m) { owner.*m = coder.decodeDate(key); },
                    [&](DirectField m) {
                        owner.*m = static_cast<uint64_t>(coder.decodeInteger(key));
                    },
                    [&](RecordField m) { owner.*m = coder.decodeObject<DeviceDataRecord>(key); },
                },
                field.member);
        }
    }

    // Sets every field of the table in `to` to its value in `from` (readings are shared).
    void copy(const Owner& from, Owner& to) const {
        for (const Field& field : fields_) {
            std::visit([&](auto member) { to.*member = from.*member; }, field.member);
        }
    }

    // The keys in table order.
    QStringList keys() const {
        QStringList result;
        for (const Field& field : fields_) result << QString::fromLatin1(field.key);
        return result;
    }

  private:
    std::span<const Field> fields_;
};
