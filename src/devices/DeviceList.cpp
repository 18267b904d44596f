/*
 * Reads the supported USB id pairs from a property list and answers lookups over them. parse walks
 * the "DeviceList" array and keeps each dictionary that has a numeric "Vid" and "Pid", along with
 * its "type" text. load passes a file's bytes to parse, and shipped loads the bundled list once
 * and keeps it for the life of the process. find and comEntries work on any such list, in its
 * order.
 */
#include "devices/DeviceList.h"

#include <plist/plist.h>

#include <QFile>
#include <memory>

namespace {

struct PlistFree {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};

// Unsigned integers keep their low 32 bits. Reals count only within 0 to 0xFFFFFFFF and are
// truncated; NaN fails both comparisons and gives none. Any other node type gives none, so its
// entry is skipped.
std::optional<int> integerOf(plist_t node) {
    if (!node) return std::nullopt;
    switch (plist_get_node_type(node)) {
        case PLIST_UINT: {
            uint64_t raw = 0;
            plist_get_uint_val(node, &raw);
            return static_cast<int>(raw & 0xFFFFFFFFu);
        }
        case PLIST_REAL: {
            double real = 0;
            plist_get_real_val(node, &real);
            if (!(real >= 0 && real <= 0xFFFFFFFF)) return std::nullopt;
            return static_cast<int>(real);
        }
        default:
            return std::nullopt;
    }
}

QString textOf(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING) return {};
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    return text ? QString::fromUtf8(text, static_cast<qsizetype>(length)) : QString();
}

}  // namespace

const QList<DeviceListEntry>& DeviceList::shipped() {
    static const QList<DeviceListEntry> list =
        load(QStringLiteral(":/DeviceList.plist")).value_or(QList<DeviceListEntry>{});
    return list;
}

std::optional<QList<DeviceListEntry>> DeviceList::parse(const QByteArray& data) {
    // Empty data and data over 16 MiB are refused before libplist sees them.
    if (data.isEmpty() || data.size() > 16 * 1024 * 1024) return std::nullopt;
    plist_t raw = nullptr;
    plist_from_memory(data.constData(), static_cast<uint32_t>(data.size()), &raw);
    std::unique_ptr<void, PlistFree> root(raw);
    if (!raw || plist_get_node_type(raw) != PLIST_DICT) return std::nullopt;
    plist_t array = plist_dict_get_item(raw, "DeviceList");
    if (!array || plist_get_node_type(array) != PLIST_ARRAY) return std::nullopt;

    QList<DeviceListEntry> entries;
    const uint32_t count = plist_array_get_size(array);
    for (uint32_t i = 0; i < count; ++i) {
        plist_t item = plist_array_get_item(array, i);
        if (!item || plist_get_node_type(item) != PLIST_DICT) continue;
        const auto vid = integerOf(plist_dict_get_item(item, "Vid"));
        const auto pid = integerOf(plist_dict_get_item(item, "Pid"));
        if (!vid || !pid) continue;
        // A missing or non-string "type" gives empty text, so the entry counts as neither HID nor
        // serial.
        entries.append({*vid, *pid, textOf(plist_dict_get_item(item, "type"))});
    }
    return entries;
}

std::optional<QList<DeviceListEntry>> DeviceList::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return parse(file.readAll());
}

std::optional<DeviceListEntry> DeviceList::find(const QList<DeviceListEntry>& list, int vid,
                                                int pid) {
    for (const auto& entry : list) {
        if (entry.Vid == vid && entry.Pid == pid) return entry;
    }
    return std::nullopt;
}

QList<DeviceListEntry> DeviceList::comEntries(const QList<DeviceListEntry>& list) {
    QList<DeviceListEntry> out;
    for (const auto& entry : list) {
        if (entry.isCom()) out.append(entry);
    }
    return out;
}
