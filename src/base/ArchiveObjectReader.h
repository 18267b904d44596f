#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <optional>

#include "base/Archivable.h"
#include "base/UnarchiveState.h"

class KeyedUnarchiver;

namespace unarchiving {

// The readers of an archive's values for the decode operations: texts, numbers, dates, data,
// archived objects (made through their class's factory and decoded by `coder`), lists and plain
// value trees, each checked against what the key must hold. A fault fails the state's archive.
class ArchiveObjectReader {
  public:
    ArchiveObjectReader(UnarchiveState& state, KeyedUnarchiver& coder) : s_(state), coder_(coder) {}

    // A number as stored: an integer, a real or a boolean.
    struct Number {
        enum Kind { Int, Real, Bool } kind = Int;
        int64_t i = 0;
        double r = 0;
        bool b = false;
    };

    // The value `value` (its "$objects" entry `uid`, 0 when stored directly) read as what the
    // caller's `key` must hold; none, with the archive failed, when it holds something else.
    // Texts, data and objects met before are answered from what was made of them then.
    std::optional<QString> text(const QString& key, const PlistObject& value, uint64_t uid);
    std::optional<Number> number(const QString& key, const PlistObject& value);
    std::optional<QDateTime> date(const QString& key, const PlistObject& value);
    std::optional<QByteArray> data(const QString& key, const PlistObject& value, uint64_t uid);
    // An archived object made by its class's factory and decoded by the coder.
    std::shared_ptr<Archivable> object(const QString& key, const PlistObject& value, uint64_t uid);
    // A number as the decode operations take it: an integral real as an integer, an integer
    // as a boolean (non-zero is YES), never a real as a boolean.
    std::optional<int64_t> integer(const QString& key, const Number& n);
    static double real(const Number& n);
    std::optional<bool> boolean(const QString& key, const Number& n);

    // The elements of a list object ("NS.objects"), for the caller to decode one by one.
    bool listElements(const QString& key, const PlistObject& value, PlistObject* elements);

    // Steps into the list under `key` of the object being decoded, for the caller to read its
    // elements one by one and then leave(*uid, 0). False when there is nothing to read: the key
    // is absent or holds "$null", or the list is damaged (the archive has failed then).
    bool enterList(const QString& key, PlistObject* elements, uint64_t* uid);

    // The "$objects" entry of list element `k`; false when the element is no reference.
    bool listElement(const QString& key, const PlistObject& elements, uint64_t k,
                     PlistObject* value, uint64_t* uid);

    // A plain value tree (texts, numbers, dates, data, lists and dictionaries of them).
    std::optional<QVariant> property(const QString& key, const PlistObject& value, uint64_t uid);
    std::optional<QVariant> propertyList(const QString& key, const PlistObject& value,
                                         uint64_t uid);
    std::optional<QVariant> propertyMap(const QString& key, const PlistObject& value, uint64_t uid);

  private:
    using ClassKind = UnarchiveState::ClassKind;
    using ClassInfo = UnarchiveState::ClassInfo;

    UnarchiveState& s_;
    KeyedUnarchiver& coder_;
};

}  // namespace unarchiving
