#pragma once

#include <QStringList>

class KeyedArchiver;
class KeyedUnarchiver;

// An object that stores itself in a keyed archive (qvnd files, qvtp templates, database blobs).
// Class and key names are stored vocabulary: files written by earlier versions must keep reading.
class Archivable {
  public:
    virtual ~Archivable() = default;

    // The stored class name followed by its superclasses, most derived first, ending in
    // "NSObject", e.g. {"Wexa477XJ", "UsbDevice", "Device", "NSObject"}.
    virtual QStringList archiveClassHierarchy() const = 0;

    // Writes every stored field through the archiver's encode operations.
    virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;

    // Reads the stored fields back into a freshly made object. A value of the wrong type makes
    // the coder fail (KeyedUnarchiver::failed()), which rejects the whole archive.
    virtual void initWithCoder(KeyedUnarchiver& coder) = 0;

    QString archiveClassName() const { return archiveClassHierarchy().value(0); }
};
