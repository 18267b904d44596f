/*
 * Turns stored or archived signatures into display rows and cell texts for the signature list,
 * with no widgets involved. Rows come from fromArchive, marked imported without any check, or from
 * fromStore, which sorts by time and checks each row against the current digest. cellText then
 * renders one column of one row by an identifier from columns. digest and checkText forward to
 * SignatureCheck, so callers share one digest and one status text with it.
 */
#include "controller/fda/SignatureList.h"

#include <algorithm>

#include "base/StringHelper.h"

// The order here is the display order. Each identifier needs a matching branch in cellText, or its
// cells stay empty.
QStringList SignatureList::columns() {
    return {QStringLiteral("xh"),         QStringLiteral("username"), QStringLiteral("name"),
            QStringLiteral("createTime"), QStringLiteral("label"),    QStringLiteral("status")};
}

QList<SignatureRow> SignatureList::fromArchive(const std::vector<DeviceLabelModelPtr>& labels) {
    QList<SignatureRow> rows;
    for (const DeviceLabelModelPtr& label : labels) {
        // Null entries are skipped, so there can be fewer rows than archive labels, and "xh" then
        // numbers the remaining rows without gaps.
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
        // If either time is missing, the result is true only when a lacks a time and b has one.
        // Two missing times therefore compare equal and keep their stored order, e.g. [none,
        // 10:00, none] becomes [none, none, 10:00].
        if (!a.createTime || !b.createTime) return !a.createTime && b.createTime;
        return *a.createTime < *b.createTime;
    });
    QList<SignatureRow> rows;
    rows.reserve(labels.size());
    for (const DeviceLabel& label : labels) {
        // Every row is checked against the same currentDigest. A nullopt digest is passed on
        // unchanged in the origin.
        rows.append({label.username.value_or(QString()), label.name.value_or(QString()),
                     label.label.value_or(QString()), label.createTime,
                     SignatureCheck::check(label.digest, SignatureOrigin{false, currentDigest})});
    }
    return rows;
}

QString SignatureList::cellText(const SignatureRow& signature, int row, const QString& identifier,
                                QString (*formatTime)(const QDateTime&)) {
    // Row 0 is shown as 1.
    if (identifier == QLatin1String("xh")) return QString::number(row + 1);
    if (identifier == QLatin1String("username")) return signature.username;
    if (identifier == QLatin1String("name")) return signature.name;
    if (identifier == QLatin1String("label")) return signature.label;
    if (identifier == QLatin1String("status")) return localizedString(checkText(signature.check));
    // A missing time or a null formatTime gives an empty cell rather than a failure.
    if (identifier == QLatin1String("createTime"))
        return signature.createTime && formatTime ? formatTime(*signature.createTime) : QString();
    // An unknown identifier gives an empty cell.
    return {};
}

QString SignatureList::digest(const QByteArray& archive) {
    return SignatureCheck::digest(archive);
}

const char* SignatureList::checkText(SignatureRow::Check check) {
    return SignatureCheck::text(check);
}
