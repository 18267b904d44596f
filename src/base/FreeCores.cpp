#include "base/FreeCores.h"

#include <QFile>
#include <QThread>
#include <algorithm>
#include <charconv>
#include <cmath>

std::optional<FreeCores::Load> FreeCores::parse(std::string_view text) {
    const auto skipSpaces = [&text] {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
    };
    const auto word = [&text, &skipSpaces] {
        skipSpaces();
        const size_t end = std::min(text.find_first_of(" \t\n"), text.size());
        const std::string_view found = text.substr(0, end);
        text.remove_prefix(end);
        return found;
    };
    const std::string_view average = word();
    word();  // the five-minute average
    word();  // the fifteen-minute average
    const std::string_view threads = word();
    Load load;
    const auto [averageEnd, averageError] =
        std::from_chars(average.data(), average.data() + average.size(), load.oneMinute);
    if (average.empty() || averageError != std::errc() ||
        averageEnd != average.data() + average.size() || !std::isfinite(load.oneMinute) ||
        load.oneMinute < 0)
        return std::nullopt;
    const size_t slash = threads.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const auto [runnableEnd, runnableError] =
        std::from_chars(threads.data(), threads.data() + slash, load.runnableNow);
    if (slash == 0 || runnableError != std::errc() || runnableEnd != threads.data() + slash ||
        load.runnableNow < 0)
        return std::nullopt;
    return load;
}

int FreeCores::freeOf(int cores, const Load& load) {
    cores = std::max(cores, 1);
    // The asking thread is counted in the runnable ones; it is not in the way of itself.
    const double othersNow = std::max(load.runnableNow - 1, 0);
    // A thread that kept one core busy all the last minute counts as 1: a load of 1.6 takes
    // two cores now and then, so it is rounded up from a half.
    const double othersLately = std::min(std::round(load.oneMinute), double(cores));
    const double busy = std::max(othersNow, othersLately);
    return std::clamp(cores - int(busy), 1, cores);
}

int FreeCores::now() {
    const int cores = std::max(1, QThread::idealThreadCount());
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) return cores;
    const QByteArray text = file.read(256);
    const auto load = parse(std::string_view(text.constData(), size_t(text.size())));
    return load ? freeOf(cores, *load) : cores;
}
