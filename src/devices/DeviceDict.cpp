/*
 * Reads the enumerated-setting property list into tables that map codes to display names, one
 * table per key, and answers lookups by code. Names are translated unless the shared language is
 * simplified Chinese. parseTables does the libplist work: every top-level array becomes a table,
 * and every dictionary inside it becomes an entry. An entry's "value" is coerced to an int by
 * integerValue and its "name" is read as UTF-8 text. loadDict clears the tables before reading, so
 * any failure leaves none, and it installs new tables only after translation.
 */
#include "devices/DeviceDict.h"

#include <plist/plist.h>

#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

#include "base/LocalizedStringManager.h"

namespace {

// Owns a parsed property list for the length of one load.
struct PlistDeleter {
    void operator()(void* node) const {
        if (node) plist_free(static_cast<plist_t>(node));
    }
};
using PlistGuard = std::unique_ptr<void, PlistDeleter>;

struct MallocDeleter {
    void operator()(void* p) const { std::free(p); }
};

// Anything other than a string node, including a missing one, reads as an empty string. The length
// comes from libplist, so the text is not cut short at an embedded NUL.
QString stringValue(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING) return QString();
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    return text ? QString::fromUtf8(text, static_cast<qsizetype>(length)) : QString();
}

int clampToInt(double value) {
    if (std::isnan(value)) return 0;
    value = std::trunc(value);
    if (value <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    if (value >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

// A code is taken by its integer value whatever its stored type; anything else counts as 0.
int integerValue(plist_t node) {
    if (!node) return 0;
    switch (plist_get_node_type(node)) {
        case PLIST_UINT: {
            uint64_t raw = 0;
            plist_get_uint_val(node, &raw);
            // Negative integers are stored as their 64-bit two's complement.
            return clampToInt(static_cast<double>(static_cast<int64_t>(raw)));
        }
        case PLIST_REAL: {
            double real = 0;
            plist_get_real_val(node, &real);
            return clampToInt(real);
        }
        case PLIST_BOOLEAN: {
            uint8_t flag = 0;
            plist_get_bool_val(node, &flag);
            return flag ? 1 : 0;
        }
        case PLIST_STRING: {
            // Leading integer of the text, as a text's integer value is read elsewhere.
            const QString text = stringValue(node).trimmed();
            qsizetype end = 0;
            // Takes an optional sign and the digits after it: " -12abc" gives -12, while "abc" or
            // a lone "+" leaves nothing that parses and gives 0.
            if (end < text.size() && (text[end] == u'-' || text[end] == u'+')) ++end;
            while (end < text.size() && text[end].isDigit()) ++end;
            bool ok = false;
            const qlonglong v = text.left(end).toLongLong(&ok);
            return ok ? clampToInt(static_cast<double>(v)) : 0;
        }
        default:
            return 0;
    }
}

}  // namespace

DeviceDict& DeviceDict::sharedInstance() {
    // Created and loaded once, even with concurrent first callers.
    static DeviceDict instance = [] {
        DeviceDict dict;
        dict.loadDict();
        return dict;
    }();
    return instance;
}

void DeviceDict::loadDict() {
    loadDict(QStringLiteral(":/DeviceProperty.plist"));
}

bool DeviceDict::loadDict(const QString& path) {
    return loadDict(path, LocalizedStringManager::sharedInstance());
}

// The tables are dropped first, so a missing or unparsable file leaves the instance without tables
// rather than keeping the previous ones.
bool DeviceDict::loadDict(const QString& path, const LocalizedStringManager& manager) {
    dicts_.reset();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    std::optional<Tables> tables = parseTables(file.readAll());
    if (!tables) return false;
    if (!manager.languageZh()) {
        for (auto& entries : *tables) {
            // Each stored name serves as the lookup key for its own translation.
            for (DictEntry& entry : entries) entry.name = manager.localizedString(entry.name);
        }
    }
    dicts_ = std::move(tables);
    return true;
}

std::optional<DeviceDict::Tables> DeviceDict::parseTables(const QByteArray& data) {
    // The length is passed to libplist as a 32-bit count, so larger data is refused rather than
    // cut short.
    if (data.isEmpty() || data.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    plist_t raw = nullptr;
    plist_from_memory(data.constData(), static_cast<uint32_t>(data.size()), &raw);
    const PlistGuard root(raw);
    if (!root || plist_get_node_type(raw) != PLIST_DICT) return std::nullopt;

    Tables tables;
    plist_dict_iter rawIter = nullptr;
    plist_dict_new_iter(raw, &rawIter);
    // The iterator is released with free when the function returns, on every path.
    const std::unique_ptr<void, MallocDeleter> iter(rawIter);
    for (;;) {
        char* rawKey = nullptr;
        plist_t array = nullptr;
        plist_dict_next_item(raw, rawIter, &rawKey, &array);
        const std::unique_ptr<char, MallocDeleter> key(rawKey);
        // A null key or value marks the end of the dictionary.
        if (!key || !array) break;
        if (plist_get_node_type(array) != PLIST_ARRAY) continue;  // not a table
        QList<DictEntry> entries;
        const uint32_t count = plist_array_get_size(array);
        entries.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            plist_t item = plist_array_get_item(array, i);
            if (!item || plist_get_node_type(item) != PLIST_DICT) continue;
            // A missing "value" gives code 0 and a missing "name" gives an empty name; items that
            // are not dictionaries were skipped above.
            entries.append({integerValue(plist_dict_get_item(item, "value")),
                            stringValue(plist_dict_get_item(item, "name"))});
        }
        tables.insert(QString::fromUtf8(key.get()), std::move(entries));
    }
    return tables;
}

std::optional<QList<DictEntry>> DeviceDict::getDictArray(const QString& key) const {
    if (!dicts_) return std::nullopt;
    const auto it = dicts_->constFind(key);
    if (it == dicts_->constEnd()) return std::nullopt;
    // Sorts a copy, so the stored table keeps file order. The sort is stable, so entries with
    // equal codes keep their file order; codes 2, 0, 1 come back as 0, 1, 2.
    QList<DictEntry> sorted = *it;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const DictEntry& a, const DictEntry& b) { return a.value < b.value; });
    return sorted;
}

QString DeviceDict::getDictValue(const QString& key, int value) const {
    if (!dicts_) return QString();
    const auto it = dicts_->constFind(key);
    if (it == dicts_->constEnd()) return QString();
    // A linear scan in file order, so when codes are duplicated the first listed name wins.
    for (const DictEntry& entry : *it) {
        if (entry.value == value) return entry.name;
    }
    return QString();
}
