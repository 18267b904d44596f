#pragma once

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>

#include "until/Archivable.h"

// The classes a keyed archive may name, each with a factory that makes an empty object to be
// filled by initWithCoder. Registration is explicit (no static self-registration, which a static
// library would drop): registerBuiltinClasses() names every archivable class of the program.
class ArchiveClassRegistry {
public:
    using Factory = std::function<std::shared_ptr<Archivable>()>;

    static ArchiveClassRegistry& sharedInstance();

    void registerClass(const QString& className, Factory factory);
    bool isKnown(const QString& className) const;
    // A new empty object of the class, or null for an unknown class.
    std::shared_ptr<Archivable> make(const QString& className) const;

private:
    ArchiveClassRegistry();
    void registerBuiltinClasses();

    mutable std::mutex mutex_;
    QHash<QString, Factory> factories_;
};
