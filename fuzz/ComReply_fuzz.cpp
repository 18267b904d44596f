// Feeds arbitrary bytes, as a serial port could deliver them, to every decoder of the serial
// logger replies: the acknowledgement and model-code checks, the statistics reply, the setting
// and additional blocks, and the record groups with their checksum and record count. None may
// read outside the bytes given, and a group is only ever decoded after it passed its checks.
// A decoded configuration is also encoded again, as a configuration write would.
//
// Input: byte 0 options (bit 0 humidity, bit 1 additional block, bit 2 Fahrenheit, bit 3 two
// probes, bit 4 shortened interval, bits 5-7 how many records the group must hold, in steps of
// 37); the rest is the reply.
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "devices/DeviceConfig.h"
#include "devices/DeviceDataRecord.h"
#include "devices/DeviceStatistics.h"
#include "devices/com/ComProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t options = data[0];
    const bool hasHumi = (options & 0x01) != 0;
    const bool addition = (options & 0x02) != 0;
    // A copy of exactly the reply's length, so a read past it is caught.
    const std::vector<uint8_t> reply(data + 1, data + size);
    const std::span<const uint8_t> bytes(reply);

    (void)ComProtocol::isDataReply(bytes);
    (void)ComProtocol::isAck(bytes, ComProtocol::kHandshakeAck);
    (void)ComProtocol::modelCode(bytes);
    (void)ComProtocol::decodeStatistics(bytes);

    DeviceConfig config;
    DeviceStatistics statistics;
    if (ComProtocol::decodeSetting(config, bytes, hasHumi)) {
        (void)ComProtocol::settingFrame(config, addition);
        (void)ComProtocol::userInfoFrame(config.oldStation.value_or(0),
                                         config.TravelDesc.value_or(QString()));
    }
    (void)ComProtocol::decodeAdditional(config, statistics, bytes);

    // A record group, with rules from the options (and whatever the setting block set).
    if (options & 0x04) config.TempUnits = 0x13;
    if (options & 0x10) config.IntervalShortened = 0x13;
    if (!config.Interval) config.Interval = 300;
    const auto rules = ComProtocol::RecordRules::from(config, hasHumi, (options & 0x08) != 0);
    const int needed = 1 + ((options >> 5) & 0x07) * 37;
    (void)ComProtocol::isGroupComplete(bytes, rules.recordSize, needed);
    if (ComProtocol::checkGroup(bytes, rules.recordSize, needed) == ComProtocol::GroupStatus::Ok) {
        std::optional<QDateTime> time = QDateTime(QDate(2024, 3, 1), QTime(10, 0, 0));
        const auto records = ComProtocol::decodeGroup(bytes, needed, time, rules);
        if (records.size() != static_cast<std::size_t>(needed)) __builtin_trap();
    }
    // Asking more records than were received never yields more than were received.
    std::optional<QDateTime> none;
    const auto all = ComProtocol::decodeGroup(bytes, 100000, none, rules);
    if (all.size() !=
        static_cast<std::size_t>(ComProtocol::groupRecordCount(bytes, rules.recordSize))) {
        __builtin_trap();
    }
    return 0;
}
