/*
 * Posts injected hot-plug events to the source's own thread and keeps present_ as the record of
 * plugged-in devices. Both reach the sink that start() sets, either one event at a time or as a
 * full replay on rescan.
 */
#include "devices/InjectedEventSource.h"

#include <QMetaObject>
#include <vector>

InjectedEventSource::InjectedEventSource(QObject* parent) : QObject(parent) {}

InjectedEventSource::~InjectedEventSource() = default;

void InjectedEventSource::arrive(const DeviceArrival& arrival) {
    DeviceArrival copy = arrival;
    // Filled in before posting, so a later remove(path) finds the entry under the same key.
    if (copy.syspath.isEmpty()) copy.syspath = QString::fromLocal8Bit(copy.path);
    QMetaObject::invokeMethod(
        this,
        [this, copy] {
            // present_ is updated even with no sink, so a device injected before start() is
            // delivered by the rescan that start() queues.
            present_[copy.syspath] = copy;
            if (sink_) sink_->deviceArrived(copy);
        },
        Qt::QueuedConnection);
}

void InjectedEventSource::remove(const QString& syspath) {
    QMetaObject::invokeMethod(
        this,
        [this, syspath] {
            present_.erase(syspath);
            if (sink_) sink_->deviceRemoved({syspath});
        },
        Qt::QueuedConnection);
}

bool InjectedEventSource::start(DeviceEventSink* sink) {
    sink_ = sink;
    rescan();
    return true;
}

void InjectedEventSource::rescan() {
    QMetaObject::invokeMethod(
        this, [this] { deliverPresent(); }, Qt::QueuedConnection);
}

void InjectedEventSource::stop() {
    sink_ = nullptr;
}

void InjectedEventSource::deliverPresent() {
    if (!sink_) return;
    // The sink may inject more while it handles one; work on a snapshot.
    std::vector<DeviceArrival> snapshot;
    snapshot.reserve(present_.size());
    for (const auto& [syspath, arrival] : present_) snapshot.push_back(arrival);
    for (const DeviceArrival& arrival : snapshot) {
        // A stop() made while handling a delivery clears sink_, which ends the loop here.
        if (!sink_) return;
        sink_->deviceArrived(arrival);
    }
}
