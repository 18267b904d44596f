/*
 * Tests DeviceMonitor, which turns raw device arrivals and removals into delegate calls, together
 * with the helpers it relies on. Most tests build a monitor with no system sources, feed it
 * through its injected source, and call drain() so queued deliveries reach the Recorder, which
 * logs each call with the thread it ran on. A connection is forwarded only when its vid/pid pair
 * is in the list passed to start(). Nodes sharing a location merge into one device, which is
 * reported gone when its last node is removed. Further tests cover DeviceLocation packing,
 * UdevEventSource parsing and enumeration, serial ports named by the environment, and the udev
 * rules generator.
 */
#include "devices/DeviceMonitor.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "devices/DeviceLocation.h"
#include "devices/DeviceMonitorDelegate.h"
#include "devices/InjectedEventSource.h"
#include "devices/UdevEventSource.h"

namespace {

// What the delegate saw, in order.
struct Event {
    bool connected = true;
    int pid = 0;
    int vid = 0;
    uint32_t location = 0;
    std::optional<std::string> path;  // none: a null path
    // Set from the thread the delegate ran on; the connected() and disconnected() helpers expect
    // true, so any delivery off the main thread fails the comparison.
    bool onMainThread = true;
    bool operator==(const Event& other) const {
        return connected == other.connected && pid == other.pid && vid == other.vid &&
               location == other.location && path == other.path &&
               onMainThread == other.onMainThread;
    }
};

// gtest finds this overload by name and uses it to print Event values in failure messages; the
// location is shown in hex.
void PrintTo(const Event& e, std::ostream* os) {
    *os << (e.connected ? "connected " : "disconnected ") << e.vid << ":" << e.pid << " @0x"
        << std::hex << e.location << std::dec << " " << (e.path ? *e.path : "(no path)")
        << (e.onMainThread ? "" : " OFF MAIN THREAD");
}

// Takes vid before pid, while Event and the delegate call take pid first.
Event connected(int vid, int pid, uint32_t location, std::optional<std::string> path) {
    return {true, pid, vid, location, std::move(path), true};
}
Event disconnected(uint32_t location) {
    return {false, 0, 0, location, std::nullopt, true};
}

// Records every delegate call in arrival order; a null path is stored as nullopt so it can be told
// apart from an empty one.
struct Recorder : DeviceMonitorDelegate {
    std::vector<Event> events;
    void didDeviceConnected(int pid, int vid, uint32_t locationID, const char* path) override {
        events.push_back({true, pid, vid, locationID,
                          path ? std::optional<std::string>(path) : std::nullopt, isMain()});
    }
    void didDeviceDisconnected(uint32_t locationID) override {
        events.push_back({false, 0, 0, locationID, std::nullopt, isMain()});
    }
    static bool isMain() { return QThread::currentThread() == qApp->thread(); }
};

// Runs the queued deliveries of the sources.
void drain() {
    // Runs several passes, so deliveries posted while earlier ones are being handled also run.
    for (int i = 0; i < 5; ++i) QCoreApplication::sendPostedEvents();
}

constexpr int kLoggerVid = 0x0483, kLoggerPid = 0x5750;
constexpr int kBridgeVid = 0x1a86, kBridgePid = 0x7523;
constexpr int kOtherBridgeVid = 0x10c4, kOtherBridgePid = 0xea60;

// One hid logger and two com bridges; the tty tests rely on these types, since a listed pair only
// lets a tty through when its type is com.
const QList<DeviceListEntry> kList{{kLoggerVid, kLoggerPid, "hid"},
                                   {kBridgeVid, kBridgePid, "com"},
                                   {kOtherBridgeVid, kOtherBridgePid, "com"}};

// Builds a hid arrival with its device node path and its sysfs path; a later removal names the
// device by the sysfs path.
DeviceArrival hid(int vid, int pid, std::optional<uint32_t> location, const char* node,
                  const char* syspath) {
    return {DeviceEventKind::Hid, vid, pid, location, QByteArray(node), QString(syspath)};
}
// A tty arrival carries no device node path, so its connection reaches the delegate with a null
// path.
DeviceArrival tty(int vid, int pid, std::optional<uint32_t> location, const char* syspath) {
    return {DeviceEventKind::Tty, vid, pid, location, QByteArray(), QString(syspath)};
}

// A monitor of injected events only, with a delegate, started on kList unless told otherwise.
class DeviceMonitorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Cleared so serial ports named in the environment cannot add arrivals; the two tests that
        // set it clear it again after start().
        qunsetenv("QUILLMERE_SERIAL_PORTS");
        monitor.setDelegate(&recorder);
    }
    void start(const QList<DeviceListEntry>& list = kList) {
        ASSERT_TRUE(monitor.start(list));
        drain();
    }
    void arrive(const DeviceArrival& arrival) {
        monitor.injectedSource().arrive(arrival);
        drain();
    }
    void remove(const char* syspath) {
        monitor.injectedSource().remove(QString(syspath));
        drain();
    }

    DeviceMonitor monitor{std::vector<std::unique_ptr<DeviceEventSource>>{}};
    Recorder recorder;
};

TEST_F(DeviceMonitorTest, FilterForwardsTheFirstListedMatchOnce) {
    // Two entries with the same ids (one "hid", one "com"): one call; the type is not looked at.
    start({{kLoggerVid, kLoggerPid, "hid"},
           {0x1234, 0x0001, "com"},
           {kLoggerVid, kLoggerPid, "com"},
           {0x1234, 0x0001, "hid"}});
    struct Case {
        int vid, pid;
        bool forwarded;
    } cases[] = {
        {kLoggerVid, kLoggerPid, true},
        {0x1234, 0x0001, true},
        {kLoggerPid, kLoggerVid, false},  // vid and pid swapped
        {0x046d, 0xc077, false},          // a mouse
        {-1, 0, false},
        {0x1234, 0x10001, false},
    };
    for (const Case& c : cases) {
        recorder.events.clear();
        // Called directly, bypassing the sources, with pid before vid. -1 and 0x10001 lie outside
        // 16-bit ids and must match nothing.
        monitor.deviceConnected(c.pid, c.vid, 0x01200000, "/dev/hidraw7");
        if (c.forwarded) {
            EXPECT_EQ(recorder.events,
                      std::vector<Event>{connected(c.vid, c.pid, 0x01200000, "/dev/hidraw7")});
        } else {
            EXPECT_TRUE(recorder.events.empty()) << c.vid << ":" << c.pid;
        }
    }
    // Disconnections pass whatever the device was.
    recorder.events.clear();
    monitor.deviceDisConnected(0x05000000);
    EXPECT_EQ(recorder.events, std::vector<Event>{disconnected(0x05000000)});
}

TEST_F(DeviceMonitorTest, HidLoggerAndMouseComeAndGo) {
    start();
    arrive(hid(kLoggerVid, kLoggerPid, 0x01200000, "/dev/hidraw3", "/sys/a/hidraw3"));
    arrive(hid(0x046d, 0xc077, 0x01300000, "/dev/hidraw4", "/sys/b/hidraw4"));  // dropped
    remove("/sys/b/hidraw4");  // the mouse's removal still reaches the delegate
    remove("/sys/a/hidraw3");
    remove("/sys/never/seen");  // nothing, no crash
    EXPECT_EQ(recorder.events, (std::vector<Event>{
                                   connected(kLoggerVid, kLoggerPid, 0x01200000, "/dev/hidraw3"),
                                   disconnected(0x01300000),
                                   disconnected(0x01200000),
                               }));
}

TEST_F(DeviceMonitorTest, DevicesPresentAtStartAreReportedFromTheEventLoop) {
    // Arrivals queued before start() are held: nothing reaches the delegate until monitoring
    // starts and the event loop runs.
    monitor.injectedSource().arrive(
        hid(kLoggerVid, kLoggerPid, 0x01200000, "/dev/hidraw3", "/sys/a/hidraw3"));
    monitor.injectedSource().arrive(tty(kBridgeVid, kBridgePid, 0x02100000, "/sys/c/ttyUSB0"));
    drain();
    EXPECT_TRUE(recorder.events.empty()) << "reported before monitoring started";

    ASSERT_TRUE(monitor.start(kList));
    EXPECT_TRUE(recorder.events.empty()) << "reported from inside start()";
    drain();
    EXPECT_EQ(recorder.events, (std::vector<Event>{
                                   connected(kLoggerVid, kLoggerPid, 0x01200000, "/dev/hidraw3"),
                                   connected(kBridgeVid, kBridgePid, 0x02100000, std::nullopt),
                               }));
    // start() keeps the list it was given, readable through deviceConfigList.
    EXPECT_EQ(monitor.deviceConfigList(), kList);
}

TEST_F(DeviceMonitorTest, TwoNodesOfOneDeviceMakeOneConnection) {
    start();
    // Two interfaces of one device (1-2.3 on interfaces 1.0 and 1.1) share location 0x01230000;
    // the third arrival repeats the first node and adds nothing. The one connection carries the
    // first node's path.
    arrive(hid(kLoggerVid, kLoggerPid, 0x01230000, "/dev/hidraw0", "/sys/d/1-2.3:1.0/hidraw0"));
    arrive(hid(kLoggerVid, kLoggerPid, 0x01230000, "/dev/hidraw1", "/sys/d/1-2.3:1.1/hidraw1"));
    arrive(hid(kLoggerVid, kLoggerPid, 0x01230000, "/dev/hidraw0", "/sys/d/1-2.3:1.0/hidraw0"));
    EXPECT_EQ(recorder.events,
              std::vector<Event>{connected(kLoggerVid, kLoggerPid, 0x01230000, "/dev/hidraw0")});

    // Gone only when its last node is.
    remove("/sys/d/1-2.3:1.0/hidraw0");
    EXPECT_EQ(recorder.events.size(), 1u);
    remove("/sys/d/1-2.3:1.1/hidraw1");
    // Removing the same node twice does not report a second disconnection.
    remove("/sys/d/1-2.3:1.1/hidraw1");
    ASSERT_EQ(recorder.events.size(), 2u);
    EXPECT_EQ(recorder.events[1], disconnected(0x01230000));

    // Plugged in again: a new connection.
    arrive(hid(kLoggerVid, kLoggerPid, 0x01230000, "/dev/hidraw5", "/sys/d/1-2.3:1.0/hidraw5"));
    ASSERT_EQ(recorder.events.size(), 3u);
    EXPECT_EQ(recorder.events[2], connected(kLoggerVid, kLoggerPid, 0x01230000, "/dev/hidraw5"));
}

TEST_F(DeviceMonitorTest, OnlyWatchedBridgeTtysAreReported) {
    start();
    // A tty is reported only when its ids are listed with type com; the type matters here, unlike
    // in deviceConnected.
    arrive(tty(kOtherBridgeVid, kOtherBridgePid, 0x03100000, "/sys/e/ttyUSB1"));
    arrive(tty(0x2341, 0x0043, 0x03200000, "/sys/e/ttyACM0"));          // not a listed bridge
    arrive(tty(kLoggerVid, kLoggerPid, 0x03300000, "/sys/e/ttyACM1"));  // listed, but as "hid"
    remove("/sys/e/ttyACM0");  // never reported, so its removal is not either
    remove("/sys/e/ttyACM1");
    remove("/sys/e/ttyUSB1");
    EXPECT_EQ(recorder.events,
              (std::vector<Event>{
                  connected(kOtherBridgeVid, kOtherBridgePid, 0x03100000, std::nullopt),
                  disconnected(0x03100000),
              }));
}

TEST_F(DeviceMonitorTest, WatchingABridgeLaterReportsOnesAlreadyPlugged) {
    start();
    arrive(tty(0x2341, 0x0043, 0x03200000, "/sys/e/ttyACM0"));
    EXPECT_TRUE(recorder.events.empty());

    // Ids outside 0..0xFFFF are refused by monitor().
    EXPECT_FALSE(monitor.monitor(0x10000, 1));
    EXPECT_FALSE(monitor.monitor(1, -1));
    // The filter still needs the ids listed; the watch only lets the tty through.
    ASSERT_TRUE(monitor.start(kList + QList<DeviceListEntry>{{0x2341, 0x0043, "com"}}));
    // Restarting with the pair added re-examines the tty that arrived earlier and reports it now.
    drain();
    EXPECT_EQ(recorder.events,
              std::vector<Event>{connected(0x2341, 0x0043, 0x03200000, std::nullopt)});
}

TEST_F(DeviceMonitorTest, DeviceWithoutLocationIsReportedAtZeroAndNeverMerged) {
    start();
    // Without a location each node counts as its own device, so both connections are reported at 0
    // and removing one node reports a disconnection at 0.
    arrive(hid(kLoggerVid, kLoggerPid, std::nullopt, "/dev/hidraw8", "/sys/f/hidraw8"));
    arrive(hid(kLoggerVid, kLoggerPid, std::nullopt, "/dev/hidraw9", "/sys/f/hidraw9"));
    remove("/sys/f/hidraw8");
    EXPECT_EQ(recorder.events, (std::vector<Event>{
                                   connected(kLoggerVid, kLoggerPid, 0, "/dev/hidraw8"),
                                   connected(kLoggerVid, kLoggerPid, 0, "/dev/hidraw9"),
                                   disconnected(0),
                               }));
}

TEST_F(DeviceMonitorTest, EventsInjectedOnAnotherThreadReachTheDelegateOnTheMainThread) {
    start();
    // Arrival and removal come from a worker thread; the Recorder confirms the delegate still ran
    // on the main thread once drain() delivers them.
    std::thread worker([this] {
        monitor.injectedSource().arrive(
            hid(kLoggerVid, kLoggerPid, 0x01200000, "/dev/hidraw3", "/sys/a/hidraw3"));
        monitor.injectedSource().remove("/sys/a/hidraw3");
    });
    worker.join();
    drain();
    EXPECT_EQ(recorder.events, (std::vector<Event>{
                                   connected(kLoggerVid, kLoggerPid, 0x01200000, "/dev/hidraw3"),
                                   disconnected(0x01200000),
                               }));
}

TEST_F(DeviceMonitorTest, DelegateIsHeldWeakly) {
    auto weak = std::make_unique<Recorder>();
    monitor.setDelegate(weak.get());
    EXPECT_EQ(monitor.delegate(), weak.get());
    start();
    arrive(hid(kLoggerVid, kLoggerPid, 0x01200000, "/dev/hidraw3", "/sys/a/hidraw3"));
    ASSERT_EQ(weak->events.size(), 1u);

    // delegate() reads null once the Recorder is destroyed, without setDelegate being called.
    weak.reset();
    EXPECT_EQ(monitor.delegate(), nullptr);
    // Dropped, but still tracked: the removal seen by a later delegate matches the arrival.
    arrive(hid(kLoggerVid, kLoggerPid, 0x01400000, "/dev/hidraw4", "/sys/a/hidraw4"));
    monitor.setDelegate(&recorder);
    remove("/sys/a/hidraw4");
    EXPECT_EQ(recorder.events, std::vector<Event>{disconnected(0x01400000)});

    // With no delegate set, the arrival is dropped without error and the earlier recorder gets
    // nothing.
    monitor.setDelegate(nullptr);
    EXPECT_EQ(monitor.delegate(), nullptr);
    arrive(hid(kLoggerVid, kLoggerPid, 0x01500000, "/dev/hidraw5", "/sys/a/hidraw5"));
    EXPECT_EQ(recorder.events.size(), 1u);
}

// A pseudo-terminal, as a logger simulator would offer.
class Pty {
  public:
    // openpty fills in the slave device name; on failure path_ stays empty, which the tests assert
    // against before using it.
    Pty() {
        char name[256] = {};
        if (openpty(&master_, &slave_, name, nullptr, nullptr) == 0) path_ = name;
    }
    // Closes only the descriptors that openpty actually opened.
    ~Pty() {
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }
    const QString& path() const { return path_; }

  private:
    int master_ = -1;
    int slave_ = -1;
    QString path_;
};

TEST_F(DeviceMonitorTest, SerialPortsOfTheEnvironmentArriveAsTheFirstBridge) {
    Pty pty;
    ASSERT_FALSE(pty.path().isEmpty());
    // A missing path, then the pty twice: the missing one is skipped and the duplicate makes no
    // second connection.
    qputenv("QUILLMERE_SERIAL_PORTS",
            ("/nonexistent/ttyX:" + pty.path() + ":" + pty.path()).toLocal8Bit());
    // The pty is reported under the first com entry in list order, here kOtherBridge, not the
    // bridge that kList lists first.
    start({{kLoggerVid, kLoggerPid, "hid"},
           {kOtherBridgeVid, kOtherBridgePid, "com"},
           {kBridgeVid, kBridgePid, "com"}});
    // The variable is read by start(), so clearing it afterwards does not change this monitor.
    qunsetenv("QUILLMERE_SERIAL_PORTS");

    // Serial ports get a location derived from their path rather than from a USB port chain.
    const uint32_t location = DeviceLocation::forSerialPort(pty.path());
    EXPECT_EQ(recorder.events, std::vector<Event>{connected(kOtherBridgeVid, kOtherBridgePid,
                                                            location, std::nullopt)});
    // The simulator pulls it out through the injected source, by its path.
    monitor.injectedSource().remove(pty.path());
    drain();
    ASSERT_EQ(recorder.events.size(), 2u);
    EXPECT_EQ(recorder.events[1], disconnected(location));
}

TEST_F(DeviceMonitorTest, SerialPortsOfTheEnvironmentNeedABridgeEntry) {
    Pty pty;
    ASSERT_FALSE(pty.path().isEmpty());
    qputenv("QUILLMERE_SERIAL_PORTS", pty.path().toLocal8Bit());
    // With only a hid entry there is no com pair to report the pty under.
    start({{kLoggerVid, kLoggerPid, "hid"}});
    qunsetenv("QUILLMERE_SERIAL_PORTS");
    EXPECT_TRUE(recorder.events.empty());
}

// Worked packing: "1-2.3.1" puts bus 1 in the top byte and ports 2, 3, 1 in the following nibbles,
// giving 0x01231000 with unused nibbles left zero. Up to six ports of at most 15 fit; bus 0, port
// 0, root hubs and malformed names give no location.
TEST(DeviceLocation, PacksBusAndPortChain) {
    struct Case {
        const char* name;
        std::optional<uint32_t> location;
    } cases[] = {
        {"1-2.3.1", 0x01231000u},
        {"3-4", 0x03400000u},
        {"1-2.3.1:1.0", 0x01231000u},  // an interface names its device
        {"2-1.2.3.4.5.6", 0x02123456u},
        {"255-15.15.15.15.15.14", 0xFFFFFFFEu},
        {"12-15", 0x0CF00000u},
        {"usb1", std::nullopt},  // root hub
        {"1-0", std::nullopt},
        {"0-1", std::nullopt},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"1-", std::nullopt},
        {"1-2..3", std::nullopt},
        {"x-1", std::nullopt},
        {"1-2.a", std::nullopt},
        {"1--2", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeviceLocation::fromUsbName(QString(c.name)), c.location) << c.name;
    }
}

// Chains longer than six ports, ports above 15 and buses above 255 get a hashed location with top
// byte 0, which no packed location has since bus 0 is refused. It is nonzero, ignores an interface
// suffix and differs between neighbouring names.
TEST(DeviceLocation, ChainsThatDoNotFitGetAStableHashOffTheBusRange) {
    for (const char* name :
         {"1-2.3.4.5.6.7.1", "1-16", "1-2.31", "256-1", "255-15.15.15.15.15.15"}) {
        const auto location = DeviceLocation::fromUsbName(QString(name));
        ASSERT_TRUE(location.has_value()) << name;
        EXPECT_EQ(*location >> 24, 0u) << name;
        EXPECT_NE(*location, 0u) << name;
        EXPECT_EQ(DeviceLocation::fromUsbName(QString(name) + ":1.0"), location) << name;
    }
    EXPECT_NE(DeviceLocation::fromUsbName(QString("1-16")),
              DeviceLocation::fromUsbName(QString("1-17")));

    // Serial-port locations carry 0xFE in the top byte and depend only on the path.
    const uint32_t pts1 = DeviceLocation::forSerialPort("/dev/pts/1");
    EXPECT_EQ(pts1 >> 24, 0xFEu);
    EXPECT_EQ(DeviceLocation::forSerialPort("/dev/pts/1"), pts1);
    EXPECT_NE(DeviceLocation::forSerialPort("/dev/pts/2"), pts1);
}

TEST(UdevEventSource, ParsesHidIds) {
    using Ids = std::optional<std::pair<int, int>>;
    // Fields are bus, vendor and product in hex; a trailing newline is accepted.
    EXPECT_EQ(UdevEventSource::parseHidId("0003:00000483:00005750"), (Ids{{0x0483, 0x5750}}));
    EXPECT_EQ(UdevEventSource::parseHidId("0005:0000046D:0000B01A\n"), (Ids{{0x046d, 0xb01a}}));
    // Wrong field counts, non-hex digits and a vendor wider than 16 bits are all refused.
    for (const char* bad : {"", "0003:0483", "0003:xyz:0001", "0003:00010000:0001", "a:b:c:d"}) {
        EXPECT_EQ(UdevEventSource::parseHidId(bad), std::nullopt) << bad;
    }
}

TEST(UdevEventSource, EnumeratesThisMachineWithoutError) {
    // Whatever this machine has plugged in (build machines: no logger at all).
    for (const DeviceArrival& arrival : UdevEventSource::enumerate()) {
        EXPECT_TRUE(arrival.syspath.startsWith("/sys/")) << arrival.syspath.toStdString();
        // Hid arrivals carry a device node path and tty arrivals none; a location, when present,
        // is never 0.
        EXPECT_EQ(arrival.path.isEmpty(), arrival.kind == DeviceEventKind::Tty);
        EXPECT_NE(arrival.locationID, std::optional<uint32_t>(0));
    }

    // The system monitor runs on them: whatever it reports is listed.
    DeviceMonitor system;
    Recorder recorder;
    system.setDelegate(&recorder);
    ASSERT_TRUE(system.start(DeviceList::shipped()));
    drain();
    QCoreApplication::processEvents();
    for (const Event& e : recorder.events) {
        if (e.connected) {
            EXPECT_TRUE(DeviceList::find(DeviceList::shipped(), e.vid, e.pid));
        }
    }
}

// The committed rules file must be what the generator makes of the shipped list.
class UdevRules : public ::testing::Test {
  protected:
    // Runs the generator script on a plist and reads the rules from its standard output; on a 30
    // second timeout it returns empty bytes and leaves exitCode untouched.
    static QByteArray generate(const QString& plist, int* exitCode = nullptr) {
        QProcess process;
        process.start("/usr/bin/python3",
                      {QUILLMERE_SOURCE_DIR "/tools/gen-udev-rules.py", plist, "-"});
        if (!process.waitForFinished(30000)) return {};
        if (exitCode) *exitCode = process.exitCode();
        return process.readAllStandardOutput();
    }
};

TEST_F(UdevRules, CommittedRulesMatchTheShippedList) {
    int exitCode = -1;
    const QByteArray generated =
        generate(QUILLMERE_SOURCE_DIR "/resources/DeviceList.plist", &exitCode);
    ASSERT_EQ(exitCode, 0);
    QFile committed(QUILLMERE_SOURCE_DIR "/udev/70-quillmere.rules");
    ASSERT_TRUE(committed.open(QIODevice::ReadOnly));
    EXPECT_EQ(committed.readAll(), generated)
        << "run /usr/bin/python3 tools/gen-udev-rules.py after changing DeviceList.plist";
}

TEST_F(UdevRules, OneRulePerListedIdPair) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString plist = dir.filePath("DeviceList.plist");
    QFile file(plist);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Five entries: a duplicated hid pair, a com pair, a Vid of 70000 beyond 16 bits and a type
    // usb. Only two rules may result, with 1155/22352 written as 0483/5750 and 6790/29987 as
    // 1a86/7523 in four-digit hex.
    file.write(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
        "<key>DeviceList</key><array>"
        "<dict><key>Vid</key><integer>1155</integer><key>Pid</key><integer>22352</integer>"
        "<key>type</key><string>hid</string></dict>"
        "<dict><key>Vid</key><integer>1155</integer><key>Pid</key><integer>22352</integer>"
        "<key>type</key><string>hid</string></dict>"
        "<dict><key>Vid</key><integer>6790</integer><key>Pid</key><integer>29987</integer>"
        "<key>type</key><string>com</string></dict>"
        "<dict><key>Vid</key><integer>70000</integer><key>Pid</key><integer>1</integer>"
        "<key>type</key><string>hid</string></dict>"
        "<dict><key>Vid</key><integer>1</integer><key>Pid</key><integer>2</integer>"
        "<key>type</key><string>usb</string></dict>"
        "</array></dict></plist>");
    file.close();

    int exitCode = -1;
    const QString rules = QString::fromUtf8(generate(plist, &exitCode));
    ASSERT_EQ(exitCode, 0);
    EXPECT_EQ(rules.count("SUBSYSTEM=="), 2) << rules.toStdString();
    // A hid entry matches the hidraw subsystem; a com entry matches tty and also sets
    // ID_MM_DEVICE_IGNORE.
    EXPECT_TRUE(
        rules.contains("SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"0483\", "
                       "ATTRS{idProduct}==\"5750\", TAG+=\"uaccess\"\n"));
    EXPECT_TRUE(
        rules.contains("SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"1a86\", "
                       "ATTRS{idProduct}==\"7523\", TAG+=\"uaccess\", "
                       "ENV{ID_MM_DEVICE_IGNORE}=\"1\"\n"));

    // Something that is not a device list is refused, not turned into empty rules.
    QFile broken(dir.filePath("broken.plist"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("<plist version=\"1.0\"><array/></plist>");
    broken.close();
    generate(broken.fileName(), &exitCode);
    EXPECT_NE(exitCode, 0);
}

}  // namespace
