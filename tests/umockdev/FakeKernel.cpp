/*
 * Builds fake USB loggers in a umockdev testbed. Each plug adds a sysfs chain (USB device,
 * interface, then a HID or usb-serial child ending in a hidraw or tty node), emits add uevents
 * parent first, and stores the chain under a new id. A hidraw node is a symlink to a raw
 * pseudo-terminal whose master side a HidNode thread serves: each written report goes to a
 * UsbLoggerSimulator, and its replies are written back, while an ioctl handler answers the
 * descriptor and device-info queries. A tty node links to a ComLoggerSimulator's line, with its
 * ioctls passed through. unplug undoes all this in reverse order.
 */
#include "umockdev/FakeKernel.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <linux/input.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <umockdev.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "devices/com/ComLoggerSimulator.h"
#include "devices/usb/UsbLoggerSimulator.h"

namespace {

// A vendor-defined HID report descriptor with 64-byte input and output reports, as the loggers
// have: usage page 0xFF00, one collection, input and output of 64 bytes each.
constexpr uint8_t kReportDescriptor[] = {
    0x06, 0x00, 0xFF,  // usage page (vendor)
    0x09, 0x01,        // usage
    0xA1, 0x01,        // collection (application)
    0x15, 0x00,        //   logical minimum 0
    0x26, 0xFF, 0x00,  //   logical maximum 255
    0x75, 0x08,        //   report size 8
    0x95, 0x40,        //   report count 64
    0x09, 0x01,        //   usage
    0x81, 0x02,        //   input (data, variable, absolute)
    0x95, 0x40,        //   report count 64
    0x09, 0x01,        //   usage
    0x91, 0x02,        //   output (data, variable, absolute)
    0xC0,              // end collection
};

// Four lowercase hex digits, as sysfs spells idVendor: 0x1A2B gives 1a2b, and larger values keep
// only their low 16 bits.
QString hex4(int value) {
    return QString::asprintf("%04x", value & 0xFFFF);
}

// Copies `size` bytes into the memory an ioctl argument points to.
bool answerPointer(UMockdevIoctlClient* client, const void* data, std::size_t size) {
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    GError* error = nullptr;
    // resolve maps `size` bytes at the pointer the ioctl argument holds into memory this process
    // can write; if that fails, the function returns false without completing the client.
    UMockdevIoctlData* target = umockdev_ioctl_data_resolve(arg, 0, size, &error);
    if (!target) {
        g_clear_error(&error);
        return false;
    }
    std::memcpy(target->data, data, size);
    // The answer is copied into the caller's buffer before completion with result 0 and no errno,
    // so the caller sees a successful ioctl holding the data.
    umockdev_ioctl_client_complete(client, 0, 0);
    return true;
}

// Hands every ioctl on a tty node to the pseudo-terminal behind it: termios, the exclusive
// lock and the queue flushes act on a real tty. (Without a handler of its own the node's
// ioctls would go to umockdev's default handler, which knows none of them.)
gboolean passThrough(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer) {
    int error = 0;
    GError* failure = nullptr;
    // execute runs the request on the real file the node links to, the pseudo-terminal. Its errno
    // is passed back only when the result is negative.
    const int result = umockdev_ioctl_client_execute(client, &error, &failure);
    g_clear_error(&failure);
    umockdev_ioctl_client_complete(client, result, result < 0 ? error : 0);
    return TRUE;
}

void setRaw(int fd) {
    // cfmakeraw turns off echo, line editing and byte translation, so report bytes cross the
    // pseudo-terminal unchanged; if tcgetattr fails, the line is left as it is.
    termios options{};
    if (::tcgetattr(fd, &options) != 0) return;
    ::cfmakeraw(&options);
    ::tcsetattr(fd, TCSANOW, &options);
}

}  // namespace

// The talking hidraw node of one HID device: a raw pseudo-terminal whose master side is served
// on a thread, and the ioctl handler of the node.
class FakeKernel::HidNode {
  public:
    // The pseudo-terminal, the raw mode, the eventfd and the ioctl handler are all set up before
    // the serving thread starts, so serve sees every descriptor in place. A failed openpty throws
    // before any of them exists. The handler's signal carries this pointer as user data.
    HidNode(std::shared_ptr<UsbLoggerSimulator> simulator, int vid, int pid)
        : simulator_(std::move(simulator)), vid_(vid), pid_(pid) {
        char name[256] = {};
        if (::openpty(&master_, &slaveHold_, name, nullptr, nullptr) != 0)
            throw std::runtime_error("no pseudo-terminal");
        slavePath_ = QString::fromLocal8Bit(name);
        setRaw(slaveHold_);
        wake_ = ::eventfd(0, EFD_CLOEXEC);
        handler_ = umockdev_ioctl_base_new();
        g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(&HidNode::onIoctl), this);
        thread_ = std::thread([this] { serve(); });
    }

    // Stops the thread and closes the descriptors before dropping the handler reference. The
    // joinable and -1 checks make a second hangUp, such as this one after unplug, do nothing.
    ~HidNode() {
        hangUp();
        if (handler_) g_object_unref(handler_);
    }

    HidNode(const HidNode&) = delete;
    HidNode& operator=(const HidNode&) = delete;

    const QString& slavePath() const { return slavePath_; }
    void setReplyDelay(std::chrono::milliseconds delay) { replyDelayMs_.store(int(delay.count())); }
    UMockdevIoctlBase* handler() const { return handler_; }

    // Ends serving and closes the master side: the line hangs up for whoever has it open.
    void hangUp() {
        if (thread_.joinable()) {
            // Writing 1 makes the eventfd readable; serve's poll sees it as fds[1] and returns,
            // and join waits for that.
            const uint64_t one = 1;
            (void)!::write(wake_, &one, sizeof one);
            thread_.join();
        }
        // Closing the master ends the line for whoever holds the slave. Each descriptor is set to
        // -1 so that a later call skips it.
        for (int* fd : {&master_, &slaveHold_, &wake_}) {
            if (*fd >= 0) ::close(*fd);
            *fd = -1;
        }
    }

  private:
    // Runs for every ioctl on the hidraw node, with the HidNode as user data. It answers only the
    // descriptor size, the descriptor itself and the raw device info.
    static gboolean onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
        auto* self = static_cast<HidNode*>(data);
        const gulong request = umockdev_ioctl_client_get_request(client);
        if (request == HIDIOCGRDESCSIZE) {
            // The descriptor above is 27 bytes long.
            const int size = static_cast<int>(sizeof kReportDescriptor);
            return answerPointer(client, &size, sizeof size);
        }
        if (request == HIDIOCGRDESC) {
            // The whole struct is copied, so the bytes of value past the descriptor stay zero.
            hidraw_report_descriptor descriptor{};
            descriptor.size = sizeof kReportDescriptor;
            std::memcpy(descriptor.value, kReportDescriptor, sizeof kReportDescriptor);
            return answerPointer(client, &descriptor, sizeof descriptor);
        }
        if (request == HIDIOCGRAWINFO) {
            hidraw_devinfo info{};
            info.bustype = BUS_USB;
            // vendor and product are signed 16-bit fields, so an id of 0x8000 or above is stored
            // as a negative number with the same bits.
            info.vendor = static_cast<int16_t>(self->vid_);
            info.product = static_cast<int16_t>(self->pid_);
            return answerPointer(client, &info, sizeof info);
        }
        // Anything else is not a hidraw request this device knows.
        umockdev_ioctl_client_complete(client, -1, ENOTTY);
        return TRUE;
    }

    // Loops until the eventfd fires or poll fails for a reason other than interruption. Each
    // readable chunk from the master is passed to the simulator as one request and answered after
    // the optional delay.
    void serve() {
        std::vector<uint8_t> buffer(4096);
        for (;;) {
            pollfd fds[2] = {{master_, POLLIN, 0}, {wake_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // A shutdown wins even when a request is waiting as well, so hangUp never waits for a
            // reply to be written.
            if (fds[1].revents) return;
            if (!(fds[0].revents & POLLIN)) {
                // Nobody has the node open (the program closed it): wait for the next open.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            const ssize_t count = ::read(master_, buffer.data(), buffer.size());
            // A read error or an empty read is skipped, and polling resumes.
            if (count <= 0) continue;
            // The program writes one report and waits for the reply before the next, so one
            // read is one report.
            const UsbLoggerSimulator::Outcome outcome = simulator_->receive(
                std::span<const uint8_t>(buffer.data(), static_cast<std::size_t>(count)));
            // The delay, set from another thread through setReplyDelay, holds back only the
            // replies; the simulator has already taken the request.
            if (const int delay = replyDelayMs_.load(); delay > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            // Replies are written in the simulator's order, and a failed write is ignored.
            for (const UsbLoggerSimulator::Report& reply : outcome.replies) {
                (void)!::write(master_, reply.data(), reply.size());
            }
        }
    }

    std::shared_ptr<UsbLoggerSimulator> simulator_;
    int vid_;
    int pid_;
    // Atomic because the test thread sets it while serve reads it.
    std::atomic<int> replyDelayMs_{0};
    int master_ = -1;
    int slaveHold_ = -1;  // keeps the line up while the program has the node closed
    int wake_ = -1;
    QString slavePath_;
    UMockdevIoctlBase* handler_ = nullptr;
    std::thread thread_;
};

// tree lists sysfs paths in the order they were added: add uevents go forward through it and
// removal goes backward. A hidraw plug fills hid, a serial plug fills serial and ttyHandler, and a
// denied plug fills neither. serial is only stopped at unplug, never deleted.
struct FakeKernel::Plugged {
    Device device;
    std::vector<QString> tree;  // syspaths, parent first
    std::unique_ptr<HidNode> hid;
    ComLoggerSimulator* serial = nullptr;
    UMockdevIoctlBase* ttyHandler = nullptr;  // owned
};

bool FakeKernel::isActive() {
    // Active only when LD_PRELOAD names umockdev's preload library, which routes the process's
    // /dev and /sys access into the testbed.
    return qEnvironmentVariable("LD_PRELOAD").contains(QLatin1String("umockdev-preload"));
}

FakeKernel::FakeKernel() : testbed_(umockdev_testbed_new()) {}

// Unplugs each remaining device, taking the first id each time because unplug erases it, before
// releasing the testbed.
FakeKernel::~FakeKernel() {
    while (!plugged_.empty()) unplug(plugged_.begin()->first);
    g_object_unref(testbed_);
}

QString FakeKernel::rootDir() const {
    gchar* root = umockdev_testbed_get_root_dir(testbed_);
    const QString out = QString::fromLocal8Bit(root);
    // The root directory string belongs to the caller and is freed once copied.
    g_free(root);
    return out;
}

const FakeKernel::Device& FakeKernel::device(int id) const {
    return plugged_.at(id)->device;
}

// A port such as "1-2" gives busnum "1". PRODUCT is vid/pid/100 in bare hex: vid 0x1A2B and pid
// 0x3C give 1a2b/3c/100.
QString FakeKernel::addUsbParent(const QString& port, int vid, int pid) {
    const QByteArray name = port.toLatin1();
    const QByteArray vendor = hex4(vid).toLatin1();
    const QByteArray product = hex4(pid).toLatin1();
    const QByteArray busnum = port.section(QLatin1Char('-'), 0, 0).toLatin1();
    const QByteArray productProperty =
        QString::asprintf("%x/%x/100", vid & 0xFFFF, pid & 0xFFFF).toLatin1();
    // The first NULL ends the sysfs attributes and the second ends the udev properties.
    gchar* usb = umockdev_testbed_add_device(
        testbed_, "usb", name.constData(), nullptr, "idVendor", vendor.constData(), "idProduct",
        product.constData(), "busnum", busnum.constData(), "devnum", "2", nullptr, "DEVTYPE",
        "usb_device", "PRODUCT", productProperty.constData(), nullptr);
    const QString out = QString::fromLocal8Bit(usb);
    g_free(usb);
    return out;
}

// Leaves a regular file with mode 0 where the node belongs, so opening it fails for a process
// without root rights.
void FakeKernel::makeDeniedNode(const QString& devnode) {
    const QString path = rootDir() + devnode;
    QDir().mkpath(QFileInfo(path).path());
    const int fd = ::open(path.toLocal8Bit().constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0);
    if (fd >= 0) {
        ::fchmod(fd, 0);
        ::close(fd);
    }
}

// Any earlier node at the path is removed first so that symlink does not fail on an existing name;
// opening the node then opens the target, such as a pseudo-terminal's slave.
void FakeKernel::makeLinkNode(const QString& devnode, const QString& target) {
    const QString path = rootDir() + devnode;
    QDir().mkpath(QFileInfo(path).path());
    ::unlink(path.toLocal8Bit().constData());
    if (::symlink(target.toLocal8Bit().constData(), path.toLocal8Bit().constData()) != 0)
        throw std::runtime_error("cannot make the device node");
}

// Add uevents go in tree order, parent first.
void FakeKernel::emitAdd(const Plugged& plugged) {
    for (const QString& syspath : plugged.tree)
        umockdev_testbed_uevent(testbed_, syspath.toLocal8Bit().constData(), "add");
}

// Example: vid 0x1A2B and pid 0x3C as the third hidraw (number 2) give the HID device
// 0003:1A2B:003C.0003, the node /dev/hidraw2 and dev 245:2.
int FakeKernel::plugHid(const QString& port, int vid, int pid,
                        std::shared_ptr<UsbLoggerSimulator> simulator, Access access) {
    auto plugged = std::make_unique<Plugged>();
    const QString usb = addUsbParent(port, vid, pid);
    const QByteArray interfaceName = (port + QStringLiteral(":1.0")).toLatin1();
    gchar* interface = umockdev_testbed_add_device(testbed_, "usb", interfaceName.constData(),
                                                   usb.toLocal8Bit().constData(), "bInterfaceClass",
                                                   "03", "bInterfaceNumber", "00", nullptr,
                                                   "DEVTYPE", "usb_interface", nullptr);
    // Numbers only count up within one FakeKernel, so an unplugged node's number is never reused.
    const int number = nextHidraw_++;
    const QByteArray hidName =
        QString::asprintf("0003:%04X:%04X.%04X", vid & 0xFFFF, pid & 0xFFFF, number + 1).toLatin1();
    const QByteArray hidId =
        QString::asprintf("0003:%08X:%08X", vid & 0xFFFF, pid & 0xFFFF).toLatin1();
    gchar* hid = umockdev_testbed_add_device(testbed_, "hid", hidName.constData(), interface,
                                             nullptr, "HID_ID", hidId.constData(), nullptr);
    const QByteArray nodeName = QStringLiteral("hidraw%1").arg(number).toLatin1();
    const QByteArray devnode = "/dev/" + nodeName;
    const QByteArray majorMinor = QStringLiteral("245:%1").arg(number).toLatin1();
    // As in the kernel's sysfs, the node sits in a "hidraw" directory below the HID device.
    const QByteArray nodeDir = "hidraw/" + nodeName;
    gchar* node = umockdev_testbed_add_device(testbed_, "hidraw", nodeDir.constData(), hid, "dev",
                                              majorMinor.constData(), nullptr, "DEVNAME",
                                              devnode.constData(), nullptr);

    // Device holds the USB device's syspath, the node's syspath and the /dev path, in that order.
    plugged->device = {usb, QString::fromLocal8Bit(node), QString::fromLatin1(devnode)};
    plugged->tree = {usb, QString::fromLocal8Bit(interface), QString::fromLocal8Bit(hid),
                     QString::fromLocal8Bit(node)};
    g_free(interface);
    g_free(hid);
    g_free(node);

    // A denied plug, or one without a simulator, gets only a mode-0 file. With Access::Open and no
    // simulator the file becomes 0600: its owner can open it, but nothing answers.
    if (access == Access::Denied || !simulator) {
        makeDeniedNode(QString::fromLatin1(devnode));
        if (access == Access::Open) ::chmod((rootDir() + devnode).toLocal8Bit().constData(), 0600);
    } else {
        // The HidNode is built before the link so its slave path exists. The ioctl handler is
        // attached before the add uevents, so a program reacting to them finds a working node.
        plugged->hid = std::make_unique<HidNode>(std::move(simulator), vid, pid);
        makeLinkNode(QString::fromLatin1(devnode), plugged->hid->slavePath());
        GError* error = nullptr;
        if (!umockdev_testbed_attach_ioctl(testbed_, devnode.constData(), plugged->hid->handler(),
                                           &error)) {
            const QString message = QString::fromUtf8(error ? error->message : "");
            g_clear_error(&error);
            // A failed attach throws after the testbed already holds the devices, but before the
            // plug is announced or stored.
            throw std::runtime_error(("cannot attach the hidraw ioctls: " + message).toStdString());
        }
    }
    emitAdd(*plugged);
    const int id = nextId_++;
    plugged_[id] = std::move(plugged);
    return id;
}

int FakeKernel::plugSerialBridge(const QString& port, int vid, int pid,
                                 ComLoggerSimulator* simulator, Access access) {
    auto plugged = std::make_unique<Plugged>();
    const QString usb = addUsbParent(port, vid, pid);
    const QByteArray interfaceName = (port + QStringLiteral(":1.0")).toLatin1();
    gchar* interface = umockdev_testbed_add_device(testbed_, "usb", interfaceName.constData(),
                                                   usb.toLocal8Bit().constData(), "bInterfaceClass",
                                                   "ff", "bInterfaceNumber", "00", nullptr,
                                                   "DEVTYPE", "usb_interface", nullptr);
    // tty numbers have their own counter, separate from hidraw numbers.
    const int number = nextTty_++;
    const QByteArray nodeName = QStringLiteral("ttyUSB%1").arg(number).toLatin1();
    const QByteArray devnode = "/dev/" + nodeName;
    const QByteArray majorMinor = QStringLiteral("188:%1").arg(number).toLatin1();
    // As in the kernel's sysfs: the interface holds the usb-serial port, which holds the tty.
    gchar* serialPort = umockdev_testbed_add_device(testbed_, "usb-serial", nodeName.constData(),
                                                    interface, nullptr, nullptr);
    const QByteArray nodeDir = "tty/" + nodeName;
    gchar* node = umockdev_testbed_add_device(testbed_, "tty", nodeDir.constData(), serialPort,
                                              "dev", majorMinor.constData(), nullptr, "DEVNAME",
                                              devnode.constData(), nullptr);
    plugged->device = {usb, QString::fromLocal8Bit(node), QString::fromLatin1(devnode)};
    plugged->tree = {usb, QString::fromLocal8Bit(interface), QString::fromLocal8Bit(serialPort),
                     QString::fromLocal8Bit(node)};
    g_free(interface);
    g_free(serialPort);
    g_free(node);

    if (access == Access::Denied || !simulator) {
        makeDeniedNode(QString::fromLatin1(devnode));
        if (access == Access::Open) ::chmod((rootDir() + devnode).toLocal8Bit().constData(), 0600);
    } else {
        // The simulator is borrowed: the plug keeps its pointer, and unplug only stops it.
        plugged->serial = simulator;
        makeLinkNode(QString::fromLatin1(devnode), simulator->slavePath());
        // Unlike a hidraw node, whose handler answers ioctls itself, a tty node hands each one on
        // to the real pseudo-terminal through passThrough.
        plugged->ttyHandler = umockdev_ioctl_base_new();
        g_signal_connect(plugged->ttyHandler, "handle-ioctl", G_CALLBACK(&passThrough), nullptr);
        GError* error = nullptr;
        if (!umockdev_testbed_attach_ioctl(testbed_, devnode.constData(), plugged->ttyHandler,
                                           &error)) {
            const QString message = QString::fromUtf8(error ? error->message : "");
            g_clear_error(&error);
            throw std::runtime_error(("cannot attach the tty ioctls: " + message).toStdString());
        }
    }
    emitAdd(*plugged);
    const int id = nextId_++;
    plugged_[id] = std::move(plugged);
    return id;
}

// Only hidraw plugs take a delay; an unknown id or a serial plug is ignored.
void FakeKernel::setReplyDelay(int id, std::chrono::milliseconds delay) {
    const auto found = plugged_.find(id);
    if (found != plugged_.end() && found->second->hid) found->second->hid->setReplyDelay(delay);
}

void FakeKernel::unplug(int id) {
    const auto found = plugged_.find(id);
    if (found == plugged_.end()) return;
    // Removed from the map before teardown, so the id is gone even while its node is being taken
    // down.
    std::unique_ptr<Plugged> plugged = std::move(found->second);
    plugged_.erase(found);

    // The node goes first, then the line: a program that sees its reads fail and looks for the
    // node finds it gone, as with a real device.
    const QByteArray devnode = plugged->device.devnode.toLocal8Bit();
    const QByteArray nodePath = (rootDir() + plugged->device.devnode).toLocal8Bit();
    // Only plugs that attached a handler detach one; denied plugs have none.
    if (plugged->hid || plugged->ttyHandler) {
        GError* error = nullptr;
        umockdev_testbed_detach_ioctl(testbed_, devnode.constData(), &error);
        g_clear_error(&error);
    }
    // Released only after detaching, so the testbed no longer holds it for calls.
    if (plugged->ttyHandler) g_object_unref(plugged->ttyHandler);
    ::unlink(nodePath.constData());
    if (plugged->hid) plugged->hid->hangUp();
    if (plugged->serial) plugged->serial->stop();

    // Remove uevents go child first, the reverse of the add order, and the sysfs entries are then
    // removed in that same order.
    for (auto it = plugged->tree.rbegin(); it != plugged->tree.rend(); ++it)
        umockdev_testbed_uevent(testbed_, it->toLocal8Bit().constData(), "remove");
    for (auto it = plugged->tree.rbegin(); it != plugged->tree.rend(); ++it)
        umockdev_testbed_remove_device(testbed_, it->toLocal8Bit().constData());
}
