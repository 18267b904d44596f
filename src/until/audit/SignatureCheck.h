#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Where a list of signatures comes from, which decides how each one is checked.
struct SignatureOrigin {
    // From an opened archive: anybody can write one, so its signatures are never checked here.
    bool imported = false;
    // The digest of the signed read as stored now (nullopt: the read is gone).
    std::optional<QString> readDigest;
};

// Whether a signature still fits the readings it was made over, for the signature view and the
// PDF report alike.
class SignatureCheck {
  public:
    enum class Result { Verified, Mismatch, NoDigest, Imported };

    // The digest a signature binds: SHA-256 (hex) of the read's stored archive.
    static QString digest(const QByteArray& archive);
    // The check of a signature made over `signedDigest` (absent for signatures of versions that
    // stored none).
    static Result check(const std::optional<QString>& signedDigest, const SignatureOrigin& origin);
    // The untranslated text of a result.
    static const char* text(Result result);
};
