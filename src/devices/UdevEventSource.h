#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "devices/DeviceEventSource.h"

class QSocketNotifier;
struct udev;
struct udev_device;
struct udev_monitor;

// Hot-plug events of the running system from udev: the "hidraw" nodes of HID devices and the
// "tty" nodes of serial ports behind USB devices. Devices present at start come from a udev
// enumeration, later ones from udev's netlink monitor, read on the main thread through a socket
// notifier.
//
// Vendor and product ids and the location are taken from the USB device the node belongs to
// (for a HID device without a USB parent, the ids of its HID parent and no location). ttys
// without a USB parent (consoles, built-in UARTs, pseudo-terminals) are not reported.
class UdevEventSource : public QObject, public DeviceEventSource {
    Q_OBJECT

  public:
    explicit UdevEventSource(QObject* parent = nullptr);
    ~UdevEventSource() override;

    bool start(DeviceEventSink* sink) override;
    void rescan() override;
    void stop() override;

    // Every hidraw and USB tty node present now, in syspath order. Empty, with a diagnostic,
    // when udev cannot be reached.
    static std::vector<DeviceArrival> enumerate();

    // "0003:00000483:00005750" (bus, vendor, product of a HID_ID property) -> vendor, product.
    static std::optional<std::pair<int, int>> parseHidId(const QString& hidId);

  private:
    struct UdevDeleter {
        void operator()(udev* context) const;
        void operator()(udev_monitor* monitor) const;
    };

    static std::optional<DeviceArrival> describe(udev_device* device);
    static std::vector<DeviceArrival> enumerate(udev* context);
    void scanNow();
    void readMonitor();

    DeviceEventSink* sink_ = nullptr;  // not owned
    std::unique_ptr<udev, UdevDeleter> context_;
    std::unique_ptr<udev_monitor, UdevDeleter> monitor_;
    QSocketNotifier* notifier_ = nullptr;  // a child of this source
};
