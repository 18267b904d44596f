#pragma once

#include <QString>

// The stored form of account passwords.
//
// New and changed passwords are stored as an Argon2id hash string (libsodium's
// crypto_pwhash_str, interactive limits: salted and slow, so a copied store does not give the
// passwords away). Stores written by earlier versions hold the unsalted MD5 of the password as
// 32 hex digits; verify() still accepts that form, and needsUpgrade() tells the caller to
// replace it with a new hash once the password has been checked.
class PasswordHasher {
  public:
    // The hash string to store for `password`; empty only when the hash could not be computed
    // (out of memory), which callers treat as a failed save.
    static QString hash(const QString& password);

    // Whether `password` matches the stored form (an Argon2id string or a legacy MD5 digest).
    // An empty or unrecognised stored form never matches.
    static bool verify(const QString& stored, const QString& password);

    // True for a legacy MD5 digest, and for a hash made with weaker limits than today's.
    static bool needsUpgrade(const QString& stored);

    // The stored form is the legacy MD5 digest (32 hex digits).
    static bool isLegacyDigest(const QString& stored);

    // The work a new hash costs. The program always hashes at Interactive; a test that stores
    // many passwords sets Minimum (libsodium's least limits: the same stored form, cheap to
    // compute and to verify) and sets Interactive back when it ends. needsUpgrade() measures
    // against the cost in force.
    enum class Cost { Interactive, Minimum };
    static void setCostForTests(Cost cost);
};
