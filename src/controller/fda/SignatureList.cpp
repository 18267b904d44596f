#include "controller/fda/SignatureList.h"

#include <QCryptographicHash>
#include <algorithm>

#include "until/StringHelper.h"

QStringList SignatureList::columns() {
    return {QStringLiteral("xh"),         QStringLiteral("username"), QStringLiteral("name"),
            QStringLiteral("createTime"), QStringLiteral("label"),    QStringLiteral("status")};
}

QList<SignatureRow> SignatureList::fromArchive(const std::vector<DeviceLabelModelPtr>& labels) {
    QList<SignatureRow> rows;
    for (const DeviceLabelModelPtr& label : labels) {
        if (!label) continue;
        // An archive can be written by anybody: its signatures are shown as what they claim,
        // never as checked.
        rows.append({label->username.value_or(QString()), label->name.value_or(QString()),
                     label->label.value_or(QString()), label->createTime,
                     SignatureRow::Check::Imported});
    }
    return rows;
}

QList<SignatureRow> SignatureList::fromStore(QList<DeviceLabel> labels,
                                             const std::optional<QString>& currentDigest) {
    // Signatures without a time sort first; equal times keep the order they were stored in.
    std::stable_sort(labels.begin(), labels.end(), [](const DeviceLabel& a, const DeviceLabel& b) {
        if (!a.createTime || !b.createTime) return !a.createTime && b.createTime;
        return *a.createTime < *b.createTime;
    });
    QList<SignatureRow> rows;
    rows.reserve(labels.size());
    for (const DeviceLabel& label : labels) {
        SignatureRow::Check check = SignatureRow::Check::NoDigest;
        if (label.digest) {
            check = currentDigest && *currentDigest == *label.digest
                        ? SignatureRow::Check::Verified
                        : SignatureRow::Check::Mismatch;
        }
        rows.append({label.username.value_or(QString()), label.name.value_or(QString()),
                     label.label.value_or(QString()), label.createTime, check});
    }
    return rows;
}

QString SignatureList::cellText(const SignatureRow& signature, int row, const QString& identifier,
                                QString (*formatTime)(const QDateTime&)) {
    if (identifier == QLatin1String("xh")) return QString::number(row + 1);
    if (identifier == QLatin1String("username")) return signature.username;
    if (identifier == QLatin1String("name")) return signature.name;
    if (identifier == QLatin1String("label")) return signature.label;
    if (identifier == QLatin1String("status")) return localizedString(checkText(signature.check));
    if (identifier == QLatin1String("createTime"))
        return signature.createTime && formatTime ? formatTime(*signature.createTime) : QString();
    return {};
}

QString SignatureList::digest(const QByteArray& archive) {
    return QString::fromLatin1(
        QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex());
}

const char* SignatureList::checkText(SignatureRow::Check check) {
    switch (check) {
        case SignatureRow::Check::Verified:
            return translatable("已验证");
        case SignatureRow::Check::Mismatch:
            return translatable("数据与签名不符");
        case SignatureRow::Check::Imported:
            return translatable("已导入,未在此验证");
        case SignatureRow::Check::NoDigest:
            break;
    }
    return translatable("未绑定数据摘要");
}
