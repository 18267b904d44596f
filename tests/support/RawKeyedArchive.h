#pragma once

#include <plist/plist.h>

#include <QByteArray>
#include <QMap>
#include <QString>
#include <cstdlib>

// Reads a keyed archive with libplist directly, below our own unarchiver: what a test needs to
// check the stored vocabulary (which keys the root object holds and how each value is stored).
namespace raw_archive {

// Kind of each entry of the root object's dictionary: "uid:<kind of the referenced object>" for
// a value stored by reference ("uid:string", "uid:real", "uid:integer", "uid:dict" ...), else the
// kind of the direct value ("integer", "boolean", "real"). Empty on anything unreadable.
inline QMap<QString, QString> rootEntryKinds(const QByteArray& data) {
    auto kindOf = [](plist_t node) -> QString {
        switch (plist_get_node_type(node)) {
            case PLIST_BOOLEAN:
                return "boolean";
            case PLIST_UINT:
                return "integer";
            case PLIST_REAL:
                return "real";
            case PLIST_STRING:
                return "string";
            case PLIST_DATE:
                return "date";
            case PLIST_DATA:
                return "data";
            case PLIST_ARRAY:
                return "array";
            case PLIST_DICT:
                return "dict";
            case PLIST_UID:
                return "uid";
            default:
                return "other";
        }
    };
    QMap<QString, QString> result;
    plist_t top = nullptr;
    plist_from_bin(data.constData(), static_cast<uint32_t>(data.size()), &top);
    if (!top) return result;
    plist_t objects = plist_dict_get_item(top, "$objects");
    plist_t rootUid = plist_dict_get_item(plist_dict_get_item(top, "$top"), "root");
    if (objects && rootUid && plist_get_node_type(rootUid) == PLIST_UID) {
        uint64_t index = 0;
        plist_get_uid_val(rootUid, &index);
        plist_t root = plist_array_get_item(objects, static_cast<uint32_t>(index));
        plist_dict_iter it = nullptr;
        if (root && plist_get_node_type(root) == PLIST_DICT) plist_dict_new_iter(root, &it);
        while (it) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(root, it, &key, &value);
            if (!key) break;
            QString kind = kindOf(value);
            if (kind == "uid") {
                uint64_t ref = 0;
                plist_get_uid_val(value, &ref);
                kind += ":" + kindOf(plist_array_get_item(objects, static_cast<uint32_t>(ref)));
            }
            result.insert(QString::fromUtf8(key), kind);
            std::free(key);
        }
        std::free(it);
    }
    plist_free(top);
    return result;
}

}  // namespace raw_archive
