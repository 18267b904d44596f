#pragma once

#include <QString>
#include <QVariantMap>
#include <any>
#include <cstdint>
#include <functional>
#include <memory>

// Names of the notifications that carry events between the parts of the program. They are
// stored vocabulary of the program's own design, used exactly as written.
namespace NotificationName {
// A logger finished downloading its readings; object: the logger (std::shared_ptr<Device>).
inline constexpr char ReadDataFinish[] = "notification_read_data_finish";
// A logger tab handed new data to its views; no object.
inline constexpr char ReadDataChange[] = "READ_DATA_CHANGE";
// Save the readings of the logger given as object (std::shared_ptr<Device>) before a write.
inline constexpr char SaveData[] = "notification_save_data";
// Read the selected tab's logger again; no object.
inline constexpr char ReloadData[] = "notification_reload_data";
// A logger went away; object: its location id as text (QString).
inline constexpr char DeviceDisconnect[] = "DeviceDisconnect";
// The system settings were saved; no object.
inline constexpr char SystemSettingChange[] = "system_setting_change";
// A user logged in; no object.
inline constexpr char Login[] = "login";
// A password change finished; no object.
inline constexpr char UpdatePassFinish[] = "updatepassfinish";
// A user account was added; no object.
inline constexpr char UserAdded[] = "user_added";
// An electronic signature was stored; no object.
inline constexpr char SignData[] = "notification_sign_data";
// Prefix of the per-logger clock notification; see deviceTimeChange().
inline constexpr char DeviceTimeChangePrefix[] = "device_time_change_notification";

// "device_time_change_notification" followed directly by the logger's identifier; posted once a
// second with the logger's running clock (QDateTime) as object.
QString deviceTimeChange(const QString& identifier);
}  // namespace NotificationName

// One posted notification. `object` holds whatever the poster gave (std::any, empty for none);
// read it with objectAs<T>(), which answers T{} when the object is missing or of another type.
struct Notification {
    QString name;
    std::any object;
    QVariantMap userInfo;

    bool hasObject() const { return object.has_value(); }
    template <class T>
    T objectAs() const {
        if (const T* value = std::any_cast<T>(&object)) return *value;
        return T{};
    }
};

class NotificationCenter;

// Keeps one observer registered while it lives: destroying or reset()ting it removes the
// observer. Move-only. Once removal has returned, the observer's callback is not running on any
// other thread and is never called again, so the callback may capture objects that die right
// after the token.
class NotificationObserver {
  public:
    NotificationObserver() = default;
    ~NotificationObserver() { reset(); }
    NotificationObserver(NotificationObserver&& other) noexcept;
    NotificationObserver& operator=(NotificationObserver&& other) noexcept;
    NotificationObserver(const NotificationObserver&) = delete;
    NotificationObserver& operator=(const NotificationObserver&) = delete;

    // Removes the observer now (a no-op when already removed or empty).
    void reset();
    bool isActive() const;

  private:
    friend class NotificationCenter;
    NotificationObserver(std::weak_ptr<void> registry, uint64_t id);

    std::weak_ptr<void> registry_;
    uint64_t id_ = 0;
};

// The in-process notification centre. Delivery is synchronous on the thread that posts, in the
// order the observers were added: the end of a download posts on the download's worker thread,
// so an observer that touches widgets must hop to the main thread itself.
//
// Any thread may add, remove and post at the same time. A post calls the observers registered
// when it starts, except those removed meanwhile; removing an observer waits for a call of it that
// is running on another thread to return (a callback may remove itself or others, but must not
// wait for the thread that is removing it).
class NotificationCenter {
  public:
    using Callback = std::function<void(const Notification&)>;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The process-wide centre; it is never destroyed, so tokens may outlive everything else.
    static NotificationCenter& defaultCenter();

    // Observes `name` (an empty name observes every notification). `owner` identifies the
    // observer for removeObserver(owner); it may be null. The observer stays until the returned
    // token is destroyed or reset, or until removeObserver for its owner.
    [[nodiscard]] NotificationObserver addObserver(const QString& name, const void* owner,
                                                   Callback callback);

    // Removes every observer of `owner` (of `owner` and `name` in the second form).
    void removeObserver(const void* owner);
    void removeObserver(const void* owner, const QString& name);

    // Calls every observer of `name` on this thread before returning.
    void post(const QString& name, std::any object = {}, const QVariantMap& userInfo = {});
    void post(const Notification& notification);

    // Observers currently registered (for diagnostics and tests).
    int observerCount() const;

  private:
    friend class NotificationObserver;
    struct State;
    std::shared_ptr<State> d;
};
