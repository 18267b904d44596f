/*
 * Tests DeviceList, which reads the DeviceList array of a property list into vid/pid/type entries.
 * parse works on bytes, load on a path, and find and comEntries query the parsed list. Malformed
 * entries are skipped, while input with no such array makes parse and load return no list at all.
 */
#include "devices/DeviceList.h"

#include <gtest/gtest.h>

namespace {

QByteArray plistWith(const char* arrayBody) {
    return QByteArray(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
               "<key>DeviceList</key><array>") +
           arrayBody + "</array></dict></plist>";
}

TEST(DeviceList, ParsesEntriesAndSkipsMalformedOnes) {
    const auto list = DeviceList::parse(plistWith(
        "<dict><key>Vid</key><integer>4292</integer><key>Pid</key><integer>60000</integer>"
        "<key>type</key><string>com</string></dict>"
        "<dict><key>Vid</key><string>x</string><key>Pid</key><integer>1</integer></dict>"
        "<string>not an entry</string>"
        "<dict><key>Vid</key><integer>1155</integer><key>Pid</key><integer>22352</integer>"
        "<key>type</key><string>hid</string></dict>"));
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 2);
    // The dict with a string Vid and the bare string are both dropped, leaving two entries in file
    // order.
    EXPECT_EQ((*list)[0], (DeviceListEntry{4292, 60000, "com"}));
    EXPECT_TRUE((*list)[1].isHid());
    EXPECT_EQ(DeviceList::comEntries(*list).size(), 1);
}

TEST(DeviceList, FindTakesTheFirstMatchInListOrder) {
    const QList<DeviceListEntry> list{{1, 2, "hid"}, {1, 2, "com"}, {3, 4, "com"}};
    // The first entry matching both ids wins, whatever its type; swapped ids match nothing.
    EXPECT_EQ(DeviceList::find(list, 1, 2)->type, "hid");
    EXPECT_FALSE(DeviceList::find(list, 2, 1).has_value());
}

TEST(DeviceList, RejectsWhatIsNotAList) {
    EXPECT_FALSE(DeviceList::parse(QByteArray()).has_value());
    EXPECT_FALSE(DeviceList::parse("garbage").has_value());
    // A root array, with no dict holding a DeviceList key, is refused rather than read as an empty
    // list.
    EXPECT_FALSE(DeviceList::parse("<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>")
                     .has_value());
    EXPECT_FALSE(DeviceList::load("/nonexistent/DeviceList.plist").has_value());
}

TEST(DeviceList, ShippedListHoldsTheCommonSerialBridges) {
    const auto& list = DeviceList::shipped();
    for (auto [vid, pid] : {std::pair{0x1a86, 0x7523}, {0x10c4, 0xea60}, {0x0403, 0x6001}}) {
        const auto entry = DeviceList::find(list, vid, pid);
        ASSERT_TRUE(entry.has_value()) << vid << ":" << pid;
        EXPECT_TRUE(entry->isCom());
    }
}

}  // namespace
