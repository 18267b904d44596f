#include "controller/fda/SignatureList.h"

#include <algorithm>

QStringList SignatureList::columns() {
    return {QStringLiteral("xh"), QStringLiteral("username"), QStringLiteral("name"),
            QStringLiteral("createTime"), QStringLiteral("label")};
}

QList<SignatureRow> SignatureList::fromArchive(const std::vector<DeviceLabelModelPtr>& labels) {
    QList<SignatureRow> rows;
    for (const DeviceLabelModelPtr& label : labels) {
        if (!label) continue;
        rows.append({label->username.value_or(QString()), label->name.value_or(QString()),
                     label->label.value_or(QString()), label->createTime});
    }
    return rows;
}

QList<SignatureRow> SignatureList::fromStore(QList<DeviceLabel> labels) {
    // Signatures without a time sort first; equal times keep the order they were stored in.
    std::stable_sort(labels.begin(), labels.end(), [](const DeviceLabel& a, const DeviceLabel& b) {
        if (!a.createTime || !b.createTime) return !a.createTime && b.createTime;
        return *a.createTime < *b.createTime;
    });
    QList<SignatureRow> rows;
    rows.reserve(labels.size());
    for (const DeviceLabel& label : labels) {
        rows.append({label.username.value_or(QString()), label.name.value_or(QString()),
                     label.label.value_or(QString()), label.createTime});
    }
    return rows;
}

QString SignatureList::cellText(const SignatureRow& signature, int row, const QString& identifier,
                                QString (*formatTime)(const QDateTime&)) {
    if (identifier == QLatin1String("xh")) return QString::number(row + 1);
    if (identifier == QLatin1String("username")) return signature.username;
    if (identifier == QLatin1String("name")) return signature.name;
    if (identifier == QLatin1String("label")) return signature.label;
    if (identifier == QLatin1String("createTime"))
        return signature.createTime && formatTime ? formatTime(*signature.createTime) : QString();
    return {};
}
