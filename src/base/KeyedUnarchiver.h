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
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/Archivable.h"

namespace unarchiving {
class UnarchiveState;
class ArchiveObjectReader;
}  // namespace unarchiving

// Reads a keyed archive that comes from outside (a file, a database blob). Only classes known
// to ArchiveClassRegistry are made; every value's type is checked against what the key must
// hold; UIDs are followed only inside "$objects", cycles are detected, and nesting depth, object
// count and input size are bounded. Any violation rejects the whole archive: the result is
// null, never a partly filled object and never a crash. An object that several keys refer to is
// made once and shared. Every class named anywhere in "$objects" must be known, even if no key
// leads to it. Only the binary form ("bplist00") is read: archives are always written in it.
//
// Number requests take any stored number that holds the value exactly: an integer where a real
// is asked for, an integral real where an integer is asked for, an integer where a boolean is
// asked for (non-zero is YES). Values may be stored by reference (the usual form) or directly in
// the object's dictionary.
class KeyedUnarchiver {
  public:
    static constexpr qsizetype kMaxInputBytes = 512LL * 1024 * 1024;
    static constexpr int kMaxDepth = 32;
    static constexpr qsizetype kMaxObjects = 20'000'000;

    KeyedUnarchiver();
    ~KeyedUnarchiver();
    KeyedUnarchiver(const KeyedUnarchiver&) = delete;
    KeyedUnarchiver& operator=(const KeyedUnarchiver&) = delete;

    // The root object, or null when `data` is not a valid archive (`error` says why).
    // `helperThreads` more threads may read the alike elements of a long list meanwhile (see
    // decodeObjectSequence); the answer is the same with any number.
    static std::shared_ptr<Archivable> unarchiveRoot(const QByteArray& data,
                                                     QString* error = nullptr,
                                                     int helperThreads = 0);
    // The root object if it is (a subclass of) T, else null.
    template <class T>
    static std::shared_ptr<T> unarchive(const QByteArray& data, QString* error = nullptr,
                                        int helperThreads = 0) {
        auto root = std::dynamic_pointer_cast<T>(unarchiveRoot(data, error, helperThreads));
        if (!root && error && error->isEmpty()) *error = QStringLiteral("unexpected root class");
        return root;
    }

    // Decode operations, used inside Archivable::initWithCoder on the object being read.
    bool containsValueForKey(const QString& key) const;
    std::optional<QString> decodeText(const QString& key);
    std::optional<QDateTime> decodeDate(const QString& key);     // UTC QDateTime
    std::optional<int64_t> decodeIntNumber(const QString& key);  // integer (or integral real)
    std::optional<double> decodeRealNumber(const QString& key);  // real or integer
    // The same, for fields held as int and float: a value that would change on the way in
    // (out of range) fails the archive instead of being silently altered.
    std::optional<int> decodeInt32Number(const QString& key);
    std::optional<float> decodeFloatNumber(const QString& key);
    std::optional<bool> decodeBoolNumber(const QString& key);  // boolean or integer
    std::optional<QByteArray> decodeData(const QString& key);
    std::optional<QStringList> decodeTextList(const QString& key);
    // A plain value tree as KeyedArchiver::encodePropertyValue writes it (also NSArray and
    // NSDictionary from other writers): QString, qint64, double, bool, QDateTime, QByteArray,
    // QVariantList and QVariantMap. Archived objects inside make the archive fail.
    std::optional<QVariant> decodePropertyValue(const QString& key);
    std::shared_ptr<Archivable> decodeObjectRaw(const QString& key);
    template <class T>
    std::shared_ptr<T> decodeObject(const QString& key) {
        auto raw = decodeObjectRaw(key);
        if (!raw) return nullptr;
        auto typed = std::dynamic_pointer_cast<T>(raw);
        if (!typed) fail(QStringLiteral("key %1 holds an object of the wrong class").arg(key));
        return typed;
    }
    std::vector<std::shared_ptr<Archivable>> decodeObjectListRaw(const QString& key);

    // A caller's function borrowed for one call, without the copy and the allocation
    // std::function may make: a long list calls it once per element. It must outlive that call.
    template <class Signature>
    class FunctionRef;
    template <class R, class... Args>
    class FunctionRef<R(Args...)> {
      public:
        FunctionRef() : object_(nullptr), call_(nullptr) {}
        template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef>)
            FunctionRef(F&& f)  // implicit: a lambda is passed as it stands
            : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
              call_([](void* object, Args... args) -> R {
                  return (*static_cast<std::remove_reference_t<F>*>(object))(
                      std::forward<Args>(args)...);
              }) {}
        explicit operator bool() const { return call_ != nullptr; }
        R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

      private:
        void* object_;
        R (*call_)(void*, Args...);
    };

    // The fields of the elements of a long list, for reading elements written alike without
    // decoding each one (see decodeObjectSequence). A kind says which decode operation the
    // element's own decoding uses for the key, and what the value holds.
    enum class FieldKind : uint8_t {
        Date,     // decodeDate; `integer` holds the instant in UTC milliseconds
        Float,    // decodeFloatNumber; `real` holds the value, which fits a float
        Bool,     // decodeBool; `integer` holds 0 or 1
        Integer,  // decodeInteger; `integer` holds the value
    };
    struct Field {
        QString key;
        FieldKind kind;
    };
    struct FieldValue {
        // false where the decode operation answers "absent" (or 0 / NO); the value is meaningful
        // only when present
        bool present = false;
        int64_t integer = 0;
        double real = 0;
    };
    static constexpr size_t kMostFields = 8;

    // A list of objects of class `className` read element by element without making objects.
    // For each element, `element` is called with its index in the list and null while this
    // coder is inside the element (decode its fields with it, as its initWithCoder would), or
    // with the object already made for it when something decoded earlier refers to the same
    // element. A missing key is an empty list. Answers NO, with the archive failed, when the
    // list or an element is damaged or of another class. `announced`, when given, first hears
    // how many elements the list says it has (to make room; the file decides the number, so
    // bound what you make of it), and answers whether the caller takes the elements by index
    // in any order. Elements come in list order unless it does.
    //
    // Long lists are mostly written alike: every element's dictionary holds the same keys at
    // the same places, with values stored the same way. With `fields` given (at most
    // kMostFields), once an element decoded through `element` shows such a layout, later
    // elements with the same layout are read straight from their dictionaries and handed to
    // `alike` as one value per field, in the order of `fields`, with every check the decoding
    // makes (value types, references within the archive, cycles, nesting, the work bound)
    // made the same. `element` must decode exactly the keys of `fields` with the operations
    // their kinds name, in a way that depends only on which keys are present and how each value
    // is stored. `alike` answers NO, having changed nothing, for an element it leaves to
    // `element` (a value its decoding refuses); an element of any other layout goes there too.
    //
    // When the caller takes elements in any order and the unarchiver was given helper threads,
    // the alike elements of a long list are read on those threads and this one at once: `alike`
    // is then called from several threads, for distinct indexes, and must touch nothing but
    // what belongs to its element; `element` hears the rest afterwards, on this thread, in
    // list order. The answer and the work counted are the same as one element after another.
    bool decodeObjectSequence(
        const QString& key, const QString& className,
        FunctionRef<void(uint64_t index, const std::shared_ptr<Archivable>&)> element,
        FunctionRef<bool(uint64_t count)> announced = {}, std::span<const Field> fields = {},
        FunctionRef<bool(uint64_t index, const FieldValue*)> alike = {});
    template <class T>
    std::vector<std::shared_ptr<T>> decodeObjectList(const QString& key) {
        std::vector<std::shared_ptr<T>> out;
        for (auto& raw : decodeObjectListRaw(key)) {
            auto typed = std::dynamic_pointer_cast<T>(raw);
            if (!typed) {
                fail(QStringLiteral("list %1 holds an object of the wrong class").arg(key));
                return {};
            }
            out.push_back(std::move(typed));
        }
        return out;
    }

    // Scalars stored directly (a missing key reads as 0 / NO). Lists: a missing key reads as an
    // empty list.
    int64_t decodeInteger(const QString& key);
    bool decodeBool(const QString& key);
    double decodeDouble(const QString& key);

    // Marks the archive as invalid; the whole unarchive then returns null.
    void fail(const QString& why);
    bool failed() const;

  private:
    // The root object of the archive `bytes`, with every class it names checked first.
    std::shared_ptr<Archivable> run(const QByteArray& bytes);

    std::unique_ptr<unarchiving::UnarchiveState> d;
    std::unique_ptr<unarchiving::ArchiveObjectReader> r;
};
