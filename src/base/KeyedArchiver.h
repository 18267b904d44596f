#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/Archivable.h"

// Writes an object graph as a keyed archive: a binary property list ("bplist00") with
// "$archiver", "$version", "$top" and "$objects". Objects encoded twice (the same address) are
// stored once and shared by reference; equal texts share one element. Keys that begin with "$"
// are stored with one more "$" in front, as the format asks.
class KeyedArchiver {
  public:
    KeyedArchiver();
    ~KeyedArchiver();
    KeyedArchiver(const KeyedArchiver&) = delete;
    KeyedArchiver& operator=(const KeyedArchiver&) = delete;

    // The whole archive of `root` (as the "root" entry of "$top"), as binary plist bytes. Empty
    // when the graph cannot be archived: an object without a class name, or a property value
    // of a kind the format has no element for.
    static QByteArray archivedDataWithRootObject(const Archivable& root);

    // Encode operations, used inside Archivable::encodeWithCoder. An absent optional is not
    // written at all (a missing key decodes as absent).
    // Objects stored in "$objects" and referred to by UID:
    void encodeText(const QString& key, const std::optional<QString>& value);
    void encodeDate(const QString& key, const std::optional<QDateTime>& value);     // NSDate
    void encodeIntNumber(const QString& key, const std::optional<int64_t>& value);  // integer
    void encodeRealNumber(const QString& key, const std::optional<double>& value);  // real
    void encodeBoolNumber(const QString& key, const std::optional<bool>& value);    // boolean
    void encodeData(const QString& key, const std::optional<QByteArray>& value);
    void encodeObject(const QString& key, const Archivable* value);  // nullptr: absent
    void encodeTextList(const QString& key, const std::optional<QStringList>& value);
    // A list (NSMutableArray) of archivable objects; null entries are not allowed.
    template <class T>
    void encodeObjectList(const QString& key, const std::vector<std::shared_ptr<T>>& list) {
        std::vector<const Archivable*> raw;
        raw.reserve(list.size());
        for (const auto& item : list) raw.push_back(item.get());
        encodeObjectListRaw(key, raw);
    }
    void encodeObjectListRaw(const QString& key, const std::vector<const Archivable*>& list);
    // A list of `count` objects handed over one at a time, so a long list needs no object per
    // element: `element(i, &lasting)` answers element i. A lasting object is stored once however
    // often it is referred to, as in encodeObjectList; an object that is not lasting (a scratch
    // object the caller fills again for the next element) is written as a new object each time
    // and forgotten once written. Null elements are not allowed.
    void encodeObjectSequence(const QString& key, size_t count,
                              const std::function<const Archivable*(size_t, bool*)>& element);
    // A plain value tree: QString, bool, integers, double, QDateTime, QByteArray, QStringList,
    // QVariantList (NSMutableArray) and QVariantMap (NSMutableDictionary) of those. An invalid
    // QVariant is absent.
    void encodePropertyValue(const QString& key, const QVariant& value);

    // Scalars stored directly in the object's dictionary (no UID).
    void encodeInteger(const QString& key, int64_t value);
    void encodeBool(const QString& key, bool value);
    void encodeDouble(const QString& key, double value);

  private:
    struct State;
    std::unique_ptr<State> d;
};
