/*
 * Archives one audit entry under six fixed keys and reads it back from the same keys. logid and
 * loginid are never encoded, and initWithCoder leaves them as they were.
 */
#include "devices/UserLogModel.h"

#include "base/KeyedArchiver.h"
#include "base/KeyedUnarchiver.h"

namespace {

// The coder takes integers as optional int64, so the int fields are widened; an absent field stays
// absent.
std::optional<int64_t> widen(const std::optional<int>& v) {
    return v ? std::optional<int64_t>(*v) : std::nullopt;
}

}  // namespace

QStringList UserLogModel::archiveClassHierarchy() const {
    static const QStringList hierarchy{QStringLiteral("UserLogModel"), QStringLiteral("NSObject")};
    return hierarchy;
}

void UserLogModel::encodeWithCoder(KeyedArchiver& coder) const {
    coder.encodeDate(QStringLiteral("createTime"), createTime);
    coder.encodeText(QStringLiteral("detail"), detail);
    coder.encodeText(QStringLiteral("opt"), opt);
    coder.encodeIntNumber(QStringLiteral("opttype"), widen(opttype));
    coder.encodeIntNumber(QStringLiteral("type"), widen(type));
    coder.encodeText(QStringLiteral("username"), username);
}

void UserLogModel::initWithCoder(KeyedUnarchiver& coder) {
    createTime = coder.decodeDate(QStringLiteral("createTime"));
    detail = coder.decodeText(QStringLiteral("detail"));
    opt = coder.decodeText(QStringLiteral("opt"));
    // The numbers are read back as 32-bit integers, matching the int fields that were widened on
    // encode.
    opttype = coder.decodeInt32Number(QStringLiteral("opttype"));
    type = coder.decodeInt32Number(QStringLiteral("type"));
    username = coder.decodeText(QStringLiteral("username"));
}
