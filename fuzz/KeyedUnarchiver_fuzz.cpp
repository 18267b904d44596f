// Keyed archives come from outside (qvnd files, qvtp templates, database blobs): the reader must
// refuse anything malformed without a crash, a leak, a hang or undefined behaviour. Whatever it
// does accept must archive again into bytes that it accepts once more.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "FuzzArchiveClasses.h"
#include "base/ArchiveClassRegistry.h"
#include "base/KeyedArchiver.h"
#include "base/KeyedUnarchiver.h"
#include "devices/LoggerModels.h"

// The program's classes, and the test classes beside them.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LoggerModels::registerArchiveClasses();
    fuzz_archive::registerClasses(ArchiveClassRegistry::sharedInstance());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString error;
    const auto root = KeyedUnarchiver::unarchiveRoot(bytes, &error);
    if (!root) {
        if (error.isEmpty()) std::abort();  // a refusal always says why
        return 0;
    }
    const QByteArray again = KeyedArchiver::archivedDataWithRootObject(*root);
    if (again.isEmpty() || !KeyedUnarchiver::unarchiveRoot(again, &error)) std::abort();
    return 0;
}
