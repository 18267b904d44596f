#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "model/EntityMapping.h"
#include "model/FetchRequest.h"

// One electronic signature on a saved read (table "DeviceLabel"). It stays when the read is
// deleted.
class DeviceLabel {
  public:
    qint64 rowId = 0;  // 0 until stored

    std::optional<QString> logid;     // the signed read's DeviceLog.logid
    std::optional<QString> label;     // the signature meaning's text
    std::optional<QString> username;  // signer's login name
    std::optional<QString> name;      // signer's full name
    std::optional<QDateTime> createTime;
    // SHA-256 (hex) of the signed read's stored archive (DeviceLog.data) when it was signed:
    // binds the signature to exactly those readings. Absent for signatures of earlier versions.
    std::optional<QString> digest;

    // A request for this entity, to refine with where()/sorted() for Database::fetch.
    static FetchRequest fetchRequest();

    bool operator==(const DeviceLabel&) const = default;
};

template <>
struct EntityTraits<DeviceLabel> {
    static const EntityMapping<DeviceLabel>& mapping();
};
