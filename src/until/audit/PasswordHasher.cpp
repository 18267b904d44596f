/*
 * Hashes and checks account passwords with libsodium's Argon2id string functions, and still
 * accepts 32-hex-digit MD5 digests. One process-wide atomic cost choice picks the ops and memory
 * limits that hash() uses and that needsUpgrade() measures against. Because a single setting feeds
 * both, changing it moves both at once. Every libsodium call goes through ready(), which
 * initialises the library once. When initialisation fails, hash answers empty, verify answers
 * false, and needsUpgrade answers false for anything but a legacy digest.
 */
#include "until/audit/PasswordHasher.h"

#include <sodium.h>

#include <QByteArray>
#include <atomic>

#include "base/StringHelper.h"

namespace {
// Read afresh by every hash and every rehash check, never cached, so a test's setCostForTests
// takes effect on the next call from any thread.
std::atomic<PasswordHasher::Cost> gCost{PasswordHasher::Cost::Interactive};

unsigned long long opsLimit() {
    return gCost.load() == PasswordHasher::Cost::Minimum ? crypto_pwhash_OPSLIMIT_MIN
                                                         : crypto_pwhash_OPSLIMIT_INTERACTIVE;
}

size_t memLimit() {
    return gCost.load() == PasswordHasher::Cost::Minimum ? crypto_pwhash_MEMLIMIT_MIN
                                                         : crypto_pwhash_MEMLIMIT_INTERACTIVE;
}

bool ready() {
    // sodium_init is idempotent and thread-safe; it answers -1 only when the library cannot work.
    static const bool initialised = sodium_init() >= 0;
    return initialised;
}
}  // namespace

bool PasswordHasher::isLegacyDigest(const QString& stored) {
    // The length check comes first, so an Argon2id string or any text not exactly 32 characters
    // long is never taken for a digest.
    if (stored.size() != 32) return false;
    for (const QChar c : stored) {
        const char16_t u = c.unicode();
        // Either case of hex digit passes here, because verify lowers the stored digest before
        // comparing it.
        const bool hex = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (!hex) return false;
    }
    return true;
}

QString PasswordHasher::hash(const QString& password) {
    if (!ready()) return {};
    const QByteArray utf8 = password.toUtf8();
    // crypto_pwhash_STRBYTES has room for the NUL terminator, and fromLatin1 reads the ASCII
    // result up to that NUL.
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                          opsLimit(), memLimit()) != 0)
        return {};
    return QString::fromLatin1(out);
}

bool PasswordHasher::verify(const QString& stored, const QString& password) {
    if (stored.isEmpty() || !ready()) return false;
    // The lengths are compared before sodium_memcmp, which needs two buffers of the same size, and
    // the byte comparison does not stop early on the first difference.
    if (isLegacyDigest(stored)) {
        const QByteArray expected = stored.toLower().toLatin1();
        const QByteArray actual = StringHelper::MD5(password).toLatin1();
        return expected.size() == actual.size() &&
               sodium_memcmp(expected.constData(), actual.constData(),
                             static_cast<size_t>(actual.size())) == 0;
    }
    const QByteArray hashed = stored.toLatin1();
    // A valid hash string plus its NUL fits in crypto_pwhash_STRBYTES, so stored text this long or
    // longer is refused without calling libsodium.
    if (hashed.size() >= crypto_pwhash_STRBYTES) return false;
    const QByteArray utf8 = password.toUtf8();
    // The limits are read from the stored string itself, so a hash made at either cost still
    // verifies whatever cost is now in force.
    return crypto_pwhash_str_verify(hashed.constData(), utf8.constData(),
                                    static_cast<unsigned long long>(utf8.size())) == 0;
}

bool PasswordHasher::needsUpgrade(const QString& stored) {
    // This check comes before the ready() check, so an MD5 digest is reported for upgrade even
    // when libsodium could not start.
    if (isLegacyDigest(stored)) return true;
    if (stored.isEmpty() || !ready()) return false;
    const QByteArray hashed = stored.toLatin1();
    if (hashed.size() >= crypto_pwhash_STRBYTES) return false;
    // 1: weaker limits than today's, -1: not a hash of this algorithm (left as it is: it can
    // never have matched, so there is nothing to upgrade).
    return crypto_pwhash_str_needs_rehash(hashed.constData(), opsLimit(), memLimit()) == 1;
}

void PasswordHasher::setCostForTests(Cost cost) {
    gCost.store(cost);
}
