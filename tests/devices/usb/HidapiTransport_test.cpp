#include "devices/usb/HidapiTransport.h"

#include <gtest/gtest.h>

// This machine has no HID loggers; what can be checked is that a path that cannot be opened
// gives no transport and leaves nothing open that would keep the library from shutting down.
TEST(HidapiTransport, PathsThatCannotBeOpenedGiveNoTransport) {
    for (const char* path : {"", "/dev/quillmere-no-such-hidraw", "/tmp"}) {
        EXPECT_FALSE(HidapiTransport::open(path)) << path;
    }
    EXPECT_EQ(HidapiTransport::openDeviceCount(), 0);
}
