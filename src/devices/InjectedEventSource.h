#pragma once

#include <QObject>
#include <QString>
#include <map>

#include "devices/DeviceEventSource.h"

// Hot-plug events made by the program itself: tests, and the simulated loggers, plug devices
// in and pull them out here exactly as udev would report real ones.
//
// arrive() and remove() may be called from any thread; the event is posted to the thread the
// source lives on (the main thread) and handled there in order. The source remembers which
// devices are plugged in, so devices injected before monitoring starts are reported when it
// starts, as devices present at start are.
class InjectedEventSource : public QObject, public DeviceEventSource {
    Q_OBJECT

  public:
    explicit InjectedEventSource(QObject* parent = nullptr);
    ~InjectedEventSource() override;

    // Plugs a device in. `arrival.syspath` names it for its removal; an empty one is replaced by
    // the path. Arriving again under a name already plugged in replaces the record.
    void arrive(const DeviceArrival& arrival);
    // Pulls the device named `syspath` out; a name not plugged in is still reported (the sink
    // decides what an unknown removal means).
    void remove(const QString& syspath);

    bool start(DeviceEventSink* sink) override;
    void rescan() override;
    void stop() override;

  private:
    void deliverPresent();

    DeviceEventSink* sink_ = nullptr;  // not owned
    std::map<QString, DeviceArrival> present_;
};
