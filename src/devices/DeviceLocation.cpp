/*
 * Turns a USB device name such as "1-2.3:1.0" into a 32-bit port identity, and gives serial ports
 * an identity of their own. A name that fits is packed with the bus number in the top byte and up
 * to six 4-bit ports below it. A name that does not fit is hashed to 24 bits, whose top byte is 0;
 * packed values always have a bus of at least 1.
 */
#include "devices/DeviceLocation.h"

#include <QByteArray>
#include <QList>

namespace {

constexpr int kMaxPorts = 6;

// FNV-1a over the text, folded to 24 bits; never 0.
uint32_t hash24(const QString& text) {
    uint32_t hash = 2166136261u;
    for (const char byte : text.toUtf8()) {
        hash ^= static_cast<uint8_t>(byte);
        hash *= 16777619u;
    }
    const uint32_t folded = ((hash >> 24) ^ hash) & 0x00FFFFFFu;
    return folded == 0 ? 1 : folded;
}

// A decimal number without sign, leading "+" or spaces; none otherwise.
std::optional<uint32_t> decimal(QStringView text) {
    // At most nine digits are accepted, so the value stays below 2^32 without overflow.
    if (text.isEmpty() || text.size() > 9) return std::nullopt;
    uint32_t value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c.unicode() - '0');
    }
    return value;
}

}  // namespace

std::optional<uint32_t> DeviceLocation::fromUsbName(QStringView usbName) {
    const qsizetype colon = usbName.indexOf(QLatin1Char(':'));
    const QStringView name = colon >= 0 ? usbName.left(colon) : usbName;
    const qsizetype dash = name.indexOf(QLatin1Char('-'));
    if (dash <= 0) return std::nullopt;

    const auto bus = decimal(name.left(dash));
    if (!bus || *bus == 0) return std::nullopt;
    QList<uint32_t> ports;
    for (const QStringView item : name.mid(dash + 1).split(QLatin1Char('.'))) {
        const auto port = decimal(item);
        if (!port || *port == 0) return std::nullopt;  // "1-0" is the root hub itself
        ports.append(*port);
    }

    bool fits = *bus <= 0xFF && ports.size() <= kMaxPorts;
    // For "1-2.3:1.0" the interface part is dropped, and bus 1 with ports 2 and 3 gives 0x01000000
    // | 0x200000 | 0x30000 = 0x01230000.
    uint32_t packed = *bus << 24;
    for (qsizetype i = 0; fits && i < ports.size(); ++i) {
        if (ports[i] > 0xF) fits = false;
        packed |= ports[i] << (20 - 4 * i);
    }
    if (fits && packed != 0xFFFFFFFFu) return packed;
    return hash24(name.toString());
}

uint32_t DeviceLocation::forSerialPort(const QString& path) {
    return kSerialPortTag | hash24(path);
}
