#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <string>

// An archive's size and the start of its SHA-256, "size:hex": short enough to pin the exact
// bytes of an archive in a test.
inline std::string archiveFingerprint(const QByteArray& bytes) {
    return (QString::number(bytes.size()) + QLatin1Char(':') +
            QString::fromLatin1(
                QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(32)))
        .toStdString();
}
