/*
 * Keeps one process-wide map from stored class names to factories, guarded by one mutex; each
 * member takes the lock only around its own map access, and make calls the factory after releasing
 * it.
 */
#include "base/ArchiveClassRegistry.h"

ArchiveClassRegistry& ArchiveClassRegistry::sharedInstance() {
    static ArchiveClassRegistry registry;
    return registry;
}

void ArchiveClassRegistry::registerClass(const QString& className, Factory factory) {
    // An empty name or factory is ignored; registering a name twice keeps only the later factory,
    // since QHash::insert replaces.
    if (className.isEmpty() || !factory) return;
    std::lock_guard lock(mutex_);
    factories_.insert(className, std::move(factory));
}

bool ArchiveClassRegistry::isKnown(const QString& className) const {
    std::lock_guard lock(mutex_);
    return factories_.contains(className);
}

ArchiveClassRegistry::Factory ArchiveClassRegistry::factory(const QString& className) const {
    std::lock_guard lock(mutex_);
    return factories_.value(className);
}

std::shared_ptr<Archivable> ArchiveClassRegistry::make(const QString& className) const {
    // Called outside the lock: a factory may itself look at the registry.
    const Factory make = factory(className);
    return make ? make() : nullptr;
}
