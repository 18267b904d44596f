#include "devices/usb/HidapiTransport.h"

#include <hidapi.h>
#include <unistd.h>

#include <QString>
#include <QtDebug>
#include <cerrno>
#include <mutex>

#include "devices/DeviceAccess.h"

namespace {

std::atomic<int> gOpenDevices{0};

// Initialises hidapi once for the process and shuts it down when the program ends. Created on
// the first open as a function-local static, so it is destroyed during the program's exit.
class HidapiLibrary {
  public:
    HidapiLibrary() {
        if (hid_init() != 0) qWarning() << "hid: hid_init failed";
    }
    ~HidapiLibrary() {
        // A device still open (held by an object that outlives this guard) keeps using the
        // library; leaving the shutdown to the operating system is then the safe choice.
        if (gOpenDevices.load() == 0) hid_exit();
    }
    HidapiLibrary(const HidapiLibrary&) = delete;
    HidapiLibrary& operator=(const HidapiLibrary&) = delete;
};

void ensureLibrary() {
    static HidapiLibrary library;
}

QString errorText(hid_device* device) {
    const wchar_t* text = hid_error(device);
    return text ? QString::fromWCharArray(text) : QString();
}

}  // namespace

HidapiTransport::HidapiTransport(hid_device_* device, std::string path)
    : device_(device), path_(std::move(path)) {
    gOpenDevices.fetch_add(1);
}

HidapiTransport::~HidapiTransport() {
    close();
}

std::unique_ptr<HidTransport> HidapiTransport::open(const std::string& path) {
    if (path.empty()) return nullptr;
    ensureLibrary();
    errno = 0;
    hid_device* device = hid_open_path(path.c_str());
    if (!device) {
        const int openError = errno;
        qWarning() << "hid: cannot open" << QString::fromStdString(path) << errorText(nullptr);
        DeviceAccess::reportOpenFailure(QString::fromStdString(path), openError);
        return nullptr;
    }
    return std::unique_ptr<HidTransport>(new HidapiTransport(device, path));
}

int32_t HidapiTransport::write(const uint8_t* data, std::size_t length) {
    if (!device_ || unplugged_.load() || !data) return -1;
    const int written = hid_write(device_, data, length);
    if (written < 0) noteFailure("write");
    return written;
}

int32_t HidapiTransport::read(uint8_t* buffer, std::size_t capacity, int timeoutMs) {
    if (!device_ || unplugged_.load() || !buffer) return -1;
    const int count = hid_read_timeout(device_, buffer, capacity, timeoutMs < 0 ? 0 : timeoutMs);
    if (count < 0) noteFailure("read");
    return count;
}

void HidapiTransport::close() {
    if (!device_) return;
    hid_close(device_);
    device_ = nullptr;
    gOpenDevices.fetch_sub(1);
}

int HidapiTransport::openDeviceCount() {
    return gOpenDevices.load();
}

void HidapiTransport::noteFailure(const char* operation) {
    qWarning() << "hid:" << operation << "failed on" << QString::fromStdString(path_)
               << errorText(device_);
    // The hidraw node disappears with the device.
    if (::access(path_.c_str(), F_OK) != 0) unplugged_.store(true);
}
