/*
 * Turns each written request into the simulator's reply and schedules every reply byte's arrival
 * on the virtual clock, counted from when the request's last byte arrived.
 */
#include "support/SimulatorComLine.h"

#include <vector>

SimulatorComLine::SimulatorComLine(ComLoggerSimulator& logger) : logger_(logger) {}

int32_t SimulatorComLine::writeAll(const uint8_t* buffer, int32_t length,
                                   std::chrono::milliseconds) {
    if (!carries() || !buffer || length < 0) return -1;
    const std::vector<uint8_t> frame(buffer, buffer + length);
    const auto arrived = now() + kByteTime * length;
    ComLoggerSimulator::Served served = logger_.serve(frame);
    if (served.hangUp) {
        hangUpNow();
        return length;
    }
    // Each byte lands one byte time after the one before. With oneByte set, each byte after the
    // first also waits byteGap.
    auto t = arrived + served.lateBy;
    for (std::size_t i = 0; i < served.reply.size(); ++i) {
        t += kByteTime;
        if (served.oneByte && i > 0) t += served.byteGap;
        arrive(t, served.reply[i]);
    }
    return length;
}
