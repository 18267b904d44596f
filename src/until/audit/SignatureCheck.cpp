/*
 * Decides whether a signature still fits its read by comparing the SHA-256 hex digest it signed
 * with the digest of the read as stored now. It also gives each outcome an untranslated label.
 */
#include "until/audit/SignatureCheck.h"

#include <QCryptographicHash>

#include "base/StringHelper.h"

QString SignatureCheck::digest(const QByteArray& archive) {
    return QString::fromLatin1(
        QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex());
}

SignatureCheck::Result SignatureCheck::check(const std::optional<QString>& signedDigest,
                                             const SignatureOrigin& origin) {
    // The order matters: an imported origin wins over everything, then a missing signed digest. A
    // read that is gone (readDigest nullopt) under a signed digest therefore counts as Mismatch.
    if (origin.imported) return Result::Imported;
    if (!signedDigest) return Result::NoDigest;
    return origin.readDigest && *origin.readDigest == *signedDigest ? Result::Verified
                                                                    : Result::Mismatch;
}

const char* SignatureCheck::text(Result result) {
    switch (result) {
        case Result::Verified:
            return translatable("已验证");
        case Result::Mismatch:
            return translatable("数据与签名不符");
        case Result::Imported:
            return translatable("已导入,未在此验证");
        case Result::NoDigest:
            break;
    }
    return translatable("未绑定数据摘要");
}
