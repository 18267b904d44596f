#pragma once

// What the configuration-screen widget tests do as a user does, and how they read a USB write.
// Header only: it needs Qt Test, which only the widget tests link.

#include <QComboBox>
#include <QStringList>
#include <QtTest>
#include <cstdint>
#include <vector>

#include "devices/usb/UsbBlockBuilder.h"

namespace config_screen_fixture {

// Bytes every USB write sets whatever the screen shows: the configuration time and the
// after-stop count (with its KIV_6Y halves).
inline bool alwaysSet(std::size_t offset) {
    return (offset >= 0x28 && offset <= 0x2e) || offset == 0x4a || offset == 0x4b ||
           offset == 0x5c || offset == 0x5d;
}

// The offsets of a configuration block a write changed, leaving out those every write sets.
inline QString changedBytes(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
    QStringList out;
    for (std::size_t i = 0; i < usbfixture::kConfigWriteSize; ++i) {
        if (before[i] != after[i] && !alwaysSet(i))
            out << QStringLiteral("0x%1").arg(i, 2, 16, QLatin1Char('0'));
    }
    return out.join(QLatin1Char(' '));
}

// Picks the item of `value` as the user does: the pop-up's own signal follows.
inline void choose(QComboBox* popUp, int value) {
    const int index = popUp->findData(value);
    QVERIFY2(index >= 0, qPrintable(popUp->objectName()));
    popUp->setCurrentIndex(index);
    emit popUp->activated(index);
}

}  // namespace config_screen_fixture
