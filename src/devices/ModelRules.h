#pragma once

// What the screens, reports and decoders do differently for one logger model: the rule columns
// of the USB and serial model tables (UsbModels.h, ComModels.h). Rules read them through the
// logger (Device::modelRules()), never by testing its display name. The defaults are the
// answers for a logger of no particular model.
struct ModelRules {
    // Whether the toolbar's quick reset is offered.
    enum class QuickReset {
        allowed,            // offered (a serial logger follows its own tab's answer)
        never,              // the model cannot be reset
        whileNotRecording,  // offered only while the status byte does not say "recording"
    };

    QuickReset quickReset = QuickReset::allowed;
    // The last hour of the configuration screen's start delay: 11 on the models whose keypad
    // counts half a day, else 23.
    int startDelayHourMax = 23;
    // The last hour of an alarm delay: 24 on the families that allow a whole day, else 9.
    int alarmDelayHourMax = 9;
    // The configuration screen shows the extended information fields (a taller area).
    bool extendedInfo = false;
    // The second channel is no probe: the configuration writes HProbeType 0.
    bool fixedHumidityProbe = false;
    // Reports name the probe "外置" (external) whatever type the logger reports.
    bool externalProbe = false;
    // The USB statistics block carries the record count itself (else the configuration's
    // actualNumber is the count).
    bool blockRecordCount = false;
    // Firmware 1.3 lays the USB statistics block out differently (humidity zones 0x10 lower,
    // no in-range times).
    bool statisticsVariant13 = false;
    // The serial configuration screen shows the sensor type row.
    bool sensorTypeRow = false;
    // A reading at the probe-fault value (-100 °C) is a disconnected probe, shown as "NC".
    bool probeFaultReading = false;

    friend bool operator==(const ModelRules&, const ModelRules&) = default;
};
