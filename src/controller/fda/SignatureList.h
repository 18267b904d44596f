#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

#include "devices/DeviceLabelModel.h"
#include "model/DeviceLabel.h"
#include "until/audit/SignatureCheck.h"

// One shown signature, from the store or from an opened archive.
struct SignatureRow {
    QString username;
    QString name;
    QString label;
    std::optional<QDateTime> createTime;
    // Whether the signature still fits its read, as shown in the "status" column.
    using Check = SignatureCheck::Result;
    Check check = Check::NoDigest;

    bool operator==(const SignatureRow&) const = default;
};

// What the signature list of a logger tab shows, without widgets.
class SignatureList {
  public:
    // The column identifiers, in display order.
    static QStringList columns();

    // An archive's signatures in the order they were stored (newest first).
    static QList<SignatureRow> fromArchive(const std::vector<DeviceLabelModelPtr>& labels);
    // The store's signatures of one data set, oldest first, each checked against
    // `currentDigest`, the digest of the read as stored now (nullopt: the read is gone).
    static QList<SignatureRow> fromStore(QList<DeviceLabel> labels,
                                         const std::optional<QString>& currentDigest = {});
    // The digest a signature binds (SignatureCheck::digest).
    static QString digest(const QByteArray& archive);
    // The untranslated text of a check ("status" column), the same as the PDF report's.
    static const char* checkText(SignatureRow::Check check);

    // The text of one cell; `row` counts from 0 and is shown from 1 in "xh". The time is
    // written with `formatTime` (the user's date pattern and " HH:mm:ss" in the view).
    static QString cellText(const SignatureRow& signature, int row, const QString& identifier,
                            QString (*formatTime)(const QDateTime&));
};
