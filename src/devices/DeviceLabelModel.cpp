/*
 * Writes one signature's five optional fields to a keyed archive under fixed keys and reads them
 * back under the same keys. The class chain names DeviceLabelModel above NSObject.
 */
#include "devices/DeviceLabelModel.h"

#include "base/KeyedArchiver.h"
#include "base/KeyedUnarchiver.h"

QStringList DeviceLabelModel::archiveClassHierarchy() const {
    static const QStringList hierarchy{QStringLiteral("DeviceLabelModel"),
                                       QStringLiteral("NSObject")};
    return hierarchy;
}

void DeviceLabelModel::encodeWithCoder(KeyedArchiver& coder) const {
    coder.encodeText(QStringLiteral("logid"), logid);
    coder.encodeText(QStringLiteral("label"), label);
    coder.encodeText(QStringLiteral("username"), username);
    coder.encodeText(QStringLiteral("name"), name);
    coder.encodeDate(QStringLiteral("createTime"), createTime);
}

// Each field is overwritten by its decoded value; the keys must stay identical to those
// encodeWithCoder writes.
void DeviceLabelModel::initWithCoder(KeyedUnarchiver& coder) {
    logid = coder.decodeText(QStringLiteral("logid"));
    label = coder.decodeText(QStringLiteral("label"));
    username = coder.decodeText(QStringLiteral("username"));
    name = coder.decodeText(QStringLiteral("name"));
    createTime = coder.decodeDate(QStringLiteral("createTime"));
}
