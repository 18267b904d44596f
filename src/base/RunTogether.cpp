/*
 * Starts helper threads that share `work` by reference, runs it here as well, and joins every
 * helper on the way out, whether `work` returns or throws.
 */
#include "base/RunTogether.h"

#include <system_error>
#include <thread>
#include <vector>

void runTogether(int threads, const std::function<void()>& work) {
    std::vector<std::thread> helpers;
    // Declared after `helpers` so it is destroyed first: a std::thread destroyed while still
    // joinable ends the program.
    struct JoinAll {
        std::vector<std::thread>& helpers;
        ~JoinAll() {
            for (std::thread& helper : helpers)
                if (helper.joinable()) helper.join();
        }
    } const joinAll{helpers};
    if (threads > 1) helpers.reserve(size_t(threads) - 1);
    try {
        for (int t = 1; t < threads; ++t) helpers.emplace_back(std::cref(work));
    } catch (const std::system_error&) {
        // No more threads to be had.
    }
    work();
}
