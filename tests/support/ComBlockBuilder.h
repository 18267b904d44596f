#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devices/ComConfigCodec.h"

// Builds the two configuration replies of a serial logger from their fields, as a logger sends
// them: the setting block (reply to query 0x06) and the additional block (reply to query 0x0C).
// Every number is given as it travels: raw codes, int16 tenths of a degree Celsius, big-endian on
// the wire. Bytes no field covers are 0. `size` cuts or pads the reply (padding with 0), so a
// short or truncated reply is the same fixture with a smaller size.

struct ComSettingFields {
    uint8_t marker = ComConfigCodec::kDataReply;  // 0x00
    uint8_t station = 1;                          // 0x01
    uint8_t modelCode = 0;                        // 0x03, read by the transport
    int8_t firmwareTenths = 27;                   // 0x04, 27 = 2.7
    int8_t intervalHours = 0;                     // 0x05
    int8_t intervalMinutes = 5;                   // 0x06
    int8_t intervalSeconds = 0;                   // 0x07
    int16_t tempHighTenths = 300;                 // 0x08, Celsius
    int16_t tempLowTenths = -100;                 // 0x0a, Celsius
    int8_t deviceStatus = 1;                      // 0x13
    int8_t stopMode = 0x31;                       // 0x1b, also AllowPause
    int8_t power = 4;                             // 0x1c
    // 0x1f: the logger's clock as a serial date (16-bit year, month, day, hour, minute, second).
    uint16_t clockYear = 2024;
    uint8_t clockMonth = 3, clockDay = 1, clockHour = 10, clockMinute = 30, clockSecond = 15;
    QByteArray travelDesc = "Trip";     // 0x26, up to 100 bytes, the rest 0
    QByteArray serial = "A7031928";     // 0x8a, up to 10 bytes, the rest 0
    uint8_t startDelay = 0x00;          // 0x94, hours << 4 | half-hour flag
    uint8_t keyTone = 0x13;             // 0x95
    uint8_t alarmTone = 0x13;           // 0x96
    uint8_t tempUnits = 0x31;           // 0x97, 0x13 Fahrenheit
    int8_t calibrationTempTenths = 0;   // 0x98
    int16_t humiHighTenths = 800;       // 0x99
    int16_t humiLowTenths = 200;        // 0x9b
    int16_t calibrationHumiTenths = 0;  // 0x9d
    std::size_t size = ComConfigCodec::kSettingBlockSize;
};

struct ComAdditionalFields {
    uint8_t marker = ComConfigCodec::kDataReply;  // 0x00
    int8_t storageMode = 0x31;                    // 0x05
    int8_t sensorType = 0;                        // 0x06
    int8_t intervalShortened = 0x31;              // 0x07
    // 0x0c-0x1b: the logger's own summary values, int16 tenths (8888 = none for the kinetic one).
    int16_t maxTempTenths = 0;
    int16_t minTempTenths = 0;
    int16_t avgTempTenths = 0;
    int16_t meanKineticTempTenths = 8888;
    int16_t maxHumiTenths = 0;
    int16_t minHumiTenths = 0;
    int16_t avgHumiTenths = 0;
    int16_t meanKineticHumiTenths = 8888;
    int8_t timeShow = 0;           // 0x1c
    int8_t warningInterval = 0;    // 0x1d
    uint8_t dailyExtremum = 0x31;  // 0x1e; anything but 0x13/0x31 means "not reported"
    std::size_t size = ComConfigCodec::kAdditionalBlockSize;
};

class ComBlockBuilder {
  public:
    static std::vector<uint8_t> settingBlock(const ComSettingFields& fields = {});
    static std::vector<uint8_t> additionalBlock(const ComAdditionalFields& fields = {});

    // The bytes of a setting packet as the transport sends it: the body toComBuf writes, then the
    // checksum (low 8 bits of the sum of the body). What a simulated logger receives.
    static std::vector<uint8_t> settingPacket(const DeviceConfig& config, bool isSupportAddition);
};
