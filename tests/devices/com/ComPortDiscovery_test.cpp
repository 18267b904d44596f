/*
 * Tests how serial ports are chosen as logger candidates. USB bridges qualify when their vendor
 * and product IDs appear in the device list with the "com" kind. Ports named in an environment
 * variable, as a colon-separated list, follow them, and each path appears once.
 */
#include "devices/com/ComPortDiscovery.h"

#include <gtest/gtest.h>

namespace {

// A port becomes a candidate only through an entry of kind "com". The first entry has the same IDs
// as /dev/ttyACM0 but is of kind "hid", so that port is left out.
const QList<DeviceListEntry> kList{
    {0x04D8, 0x0015, QStringLiteral("hid")},
    {0x1A86, 0x7523, QStringLiteral("com")},
    {0x10C4, 0xEA60, QStringLiteral("com")},
};

}  // namespace

TEST(ComPortDiscovery, OnlyBridgesOfTheListAreCandidates) {
    const QList<UsbSerialPort> ports{
        {QStringLiteral("/dev/ttyUSB1"), 0x10C4, 0xEA60},
        {QStringLiteral("/dev/ttyACM0"), 0x04D8, 0x0015},  // listed, but as a HID logger
        {QStringLiteral("/dev/ttyUSB0"), 0x1A86, 0x7523},
        {QStringLiteral("/dev/ttyUSB2"), 0x0403, 0x6001},  // a bridge nobody listed
    };
    // The expected order is not the input order: ttyUSB0 comes before ttyUSB1, although ttyUSB1
    // arrives first.
    EXPECT_EQ(ComPortDiscovery::matchingPorts(ports, kList),
              (QStringList{QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyUSB1")}));
    EXPECT_TRUE(ComPortDiscovery::matchingPorts(ports, {}).isEmpty());

    // The environment's ports follow, each port once.
    const QStringList environment{QStringLiteral("/dev/pts/4"), QStringLiteral("/dev/ttyUSB0")};
    // /dev/ttyUSB0 is both matched and named in the environment, and it keeps only its matched
    // place.
    EXPECT_EQ(ComPortDiscovery::candidatePorts(kList, ports, environment),
              (QStringList{QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyUSB1"),
                           QStringLiteral("/dev/pts/4")}));
}

TEST(ComPortDiscovery, EnvironmentListIsColonSeparated) {
    // Empty pieces, between two colons or after the last one, are dropped. A repeated path keeps
    // only its first place.
    EXPECT_EQ(ComPortDiscovery::parsePortList(QStringLiteral("/dev/pts/3::/dev/pts/5:/dev/pts/3:")),
              (QStringList{QStringLiteral("/dev/pts/3"), QStringLiteral("/dev/pts/5")}));
    EXPECT_TRUE(ComPortDiscovery::parsePortList(QString()).isEmpty());

    const QByteArray old = qgetenv(ComPortDiscovery::kEnvironmentVariable);
    qputenv(ComPortDiscovery::kEnvironmentVariable, "/tmp/a:/tmp/b");
    EXPECT_EQ(ComPortDiscovery::environmentPorts(),
              (QStringList{QStringLiteral("/tmp/a"), QStringLiteral("/tmp/b")}));
    // The running system's candidates include them whatever udev finds.
    const QStringList all = ComPortDiscovery::candidatePorts();
    EXPECT_TRUE(all.contains(QStringLiteral("/tmp/a")) && all.contains(QStringLiteral("/tmp/b")));
    // isNull tells an unset variable from one set to an empty value, so the variable is restored
    // to exactly the state the test found.
    if (old.isNull()) {
        qunsetenv(ComPortDiscovery::kEnvironmentVariable);
    } else {
        qputenv(ComPortDiscovery::kEnvironmentVariable, old);
    }
}
