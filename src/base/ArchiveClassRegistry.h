#pragma once

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>

#include "base/Archivable.h"

// The classes a keyed archive may name, each with a factory that makes an empty object to be
// filled by initWithCoder. Registration is explicit (no static self-registration, which a static
// library would drop) and made by the layer that owns the classes: the program's are registered
// by LoggerModels::registerArchiveClasses(), which every reader of a logger archive calls first.
// The list, dictionary, date, text, number and data classes of an archive are read by the
// unarchiver itself and need no registration. Safe to use from any thread.
class ArchiveClassRegistry {
  public:
    using Factory = std::function<std::shared_ptr<Archivable>()>;

    static ArchiveClassRegistry& sharedInstance();

    void registerClass(const QString& className, Factory factory);
    bool isKnown(const QString& className) const;
    // A new empty object of the class, or null for an unknown class.
    std::shared_ptr<Archivable> make(const QString& className) const;
    // The factory of the class (empty for an unknown class), for callers that make many objects
    // of one class and look it up once.
    Factory factory(const QString& className) const;

  private:
    ArchiveClassRegistry() = default;

    mutable std::mutex mutex_;
    QHash<QString, Factory> factories_;
};
