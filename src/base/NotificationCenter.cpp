/*
 * Keeps observers in a shared State list under one mutex, while each Entry carries its own mutex,
 * a removed flag and the threads now inside its callback. A post copies the matching entries under
 * the list lock and calls them outside it. Removal detaches entries under the list lock and then,
 * outside it, marks each removed and waits on its condition variable until no other thread is in
 * its callback. Tokens hold only a weak pointer to State and an id, so a token that outlives its
 * centre removes nothing.
 */
#include "base/NotificationCenter.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

QString NotificationName::deviceTimeChange(const QString& identifier) {
    return QString::fromLatin1(DeviceTimeChangePrefix) + identifier;
}

namespace {

// One registered observer. `calls` lists the threads currently running its callback (a thread
// appears once per nested call); removal marks it removed and then waits until no other thread
// is inside it.
struct Entry {
    uint64_t id = 0;
    QString name;
    const void* owner = nullptr;
    NotificationCenter::Callback callback;

    std::mutex mutex;
    std::condition_variable idle;
    bool removed = false;
    std::vector<std::thread::id> calls;

    // The caller's own calls are ignored, so a callback that removes itself, or removes an
    // observer that called it further up the stack, returns instead of waiting on itself.
    bool busyOnOtherThread(std::thread::id self) const {
        return std::any_of(calls.begin(), calls.end(),
                           [self](std::thread::id t) { return t != self; });
    }
};

void retire(const std::shared_ptr<Entry>& entry) {
    std::unique_lock lock(entry->mutex);
    // Set before the wait, so a post that already copied this entry skips it from now on; the
    // predicate is checked again after each notify from a finished call.
    entry->removed = true;
    const auto self = std::this_thread::get_id();
    entry->idle.wait(lock, [&] { return !entry->busyOnOtherThread(self); });
}

}  // namespace

struct NotificationCenter::State {
    mutable std::mutex mutex;
    uint64_t nextId = 1;
    std::vector<std::shared_ptr<Entry>> entries;  // in the order added

    // Detaches the entries matching `pred` under the lock, then waits for their running calls
    // outside it (so a callback that posts or adds observers cannot deadlock with us).
    template <class Pred>
    void removeWhere(Pred pred) {
        std::vector<std::shared_ptr<Entry>> gone;
        {
            std::lock_guard lock(mutex);
            // The stable partition keeps the surviving entries in the order they were added, which
            // is the order of delivery.
            auto split = std::stable_partition(entries.begin(), entries.end(),
                                               [&](const auto& e) { return !pred(*e); });
            gone.assign(std::make_move_iterator(split), std::make_move_iterator(entries.end()));
            entries.erase(split, entries.end());
        }
        for (const auto& entry : gone) retire(entry);
    }
};

// A weak pointer, so a token never keeps the centre's state alive.
NotificationObserver::NotificationObserver(std::weak_ptr<void> registry, uint64_t id)
    : registry_(std::move(registry)), id_(id) {}

NotificationObserver::NotificationObserver(NotificationObserver&& other) noexcept
    : registry_(std::move(other.registry_)), id_(other.id_) {
    other.registry_.reset();
    other.id_ = 0;
}

NotificationObserver& NotificationObserver::operator=(NotificationObserver&& other) noexcept {
    if (this != &other) {
        reset();
        registry_ = std::move(other.registry_);
        id_ = other.id_;
        other.registry_.reset();
        other.id_ = 0;
    }
    return *this;
}

void NotificationObserver::reset() {
    auto registry = registry_.lock();
    // Both fields are cleared before removal starts, so the destructor or a second reset after
    // this one does nothing.
    registry_.reset();
    const uint64_t id = id_;
    id_ = 0;
    if (!registry || id == 0) return;
    // The weak pointer was made from the centre's shared_ptr<State> in addObserver, so this cast
    // restores its real type.
    auto state = std::static_pointer_cast<NotificationCenter::State>(registry);
    state->removeWhere([id](const Entry& e) { return e.id == id; });
}

// Also false once removeObserver has dropped the entry for its owner, although the token still
// holds an id.
bool NotificationObserver::isActive() const {
    auto registry = registry_.lock();
    if (!registry || id_ == 0) return false;
    auto state = std::static_pointer_cast<NotificationCenter::State>(registry);
    std::lock_guard lock(state->mutex);
    return std::any_of(state->entries.begin(), state->entries.end(),
                       [this](const auto& e) { return e->id == id_; });
}

NotificationCenter::NotificationCenter() : d(std::make_shared<State>()) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
    // Deliberately leaked: observers held by other static objects may be removed during exit.
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

NotificationObserver NotificationCenter::addObserver(const QString& name, const void* owner,
                                                     Callback callback) {
    // An empty callback is never registered and yields an empty token.
    if (!callback) return {};
    auto entry = std::make_shared<Entry>();
    entry->name = name;
    entry->owner = owner;
    entry->callback = std::move(callback);
    {
        std::lock_guard lock(d->mutex);
        // Ids start at 1 because 0 marks an empty token.
        entry->id = d->nextId++;
        d->entries.push_back(entry);
    }
    return NotificationObserver(d, entry->id);
}

void NotificationCenter::removeObserver(const void* owner) {
    d->removeWhere([owner](const Entry& e) { return e.owner == owner; });
}

void NotificationCenter::removeObserver(const void* owner, const QString& name) {
    d->removeWhere([owner, &name](const Entry& e) { return e.owner == owner && e.name == name; });
}

void NotificationCenter::post(const QString& name, std::any object, const QVariantMap& userInfo) {
    Notification notification;
    notification.name = name;
    notification.object = std::move(object);
    notification.userInfo = userInfo;
    post(notification);
}

void NotificationCenter::post(const Notification& notification) {
    // Taken under the list lock and used after it, so observers added during this post are not
    // called by it, while callbacks may freely add, remove and post.
    std::vector<std::shared_ptr<Entry>> targets;
    {
        std::lock_guard lock(d->mutex);
        for (const auto& entry : d->entries) {
            if (entry->name.isEmpty() || entry->name == notification.name) targets.push_back(entry);
        }
    }
    const auto self = std::this_thread::get_id();
    for (const auto& entry : targets) {
        {
            std::lock_guard lock(entry->mutex);
            // Removed after the copy was made: skipped.
            if (entry->removed) continue;
            // Recorded before the entry lock is released, so a removal on another thread from now
            // on waits for this call.
            entry->calls.push_back(self);
        }
        // Leaves the call list even if the callback unwinds, so a removal never waits for ever.
        struct CallGuard {
            Entry& entry;
            std::thread::id self;
            ~CallGuard() {
                {
                    std::lock_guard lock(entry.mutex);
                    // Erases one occurrence only, matching the single push of this call when the
                    // same thread calls the entry in nested posts.
                    entry.calls.erase(std::find(entry.calls.begin(), entry.calls.end(), self));
                }
                entry.idle.notify_all();
            }
        } guard{*entry, self};
        entry->callback(notification);
    }
}

int NotificationCenter::observerCount() const {
    std::lock_guard lock(d->mutex);
    return static_cast<int>(d->entries.size());
}
