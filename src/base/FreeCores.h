#pragma once

#include <optional>
#include <string_view>

// How many of the cores this process may run on are left free by the rest of the machine, for
// work that a few more threads would only speed up when they get a core each (sharing out one
// long decoding, say). On a machine that other programs keep busy such threads take nothing but
// time slices from the others, and each costs CPU of its own (starting, faulting in a heap,
// contending for the caches): the work is better done on the thread that asked.
class FreeCores {
  public:
    // What the kernel says of the machine's load (/proc/loadavg): the one-minute average of
    // runnable threads, and those runnable right now (the asking thread among them).
    struct Load {
        double oneMinute = 0;
        int runnableNow = 1;
    };

    // The load read from the text of /proc/loadavg ("0.52 0.58 0.59 3/189 16668"); none for a
    // text of another form.
    static std::optional<Load> parse(std::string_view loadavgText);
    // The cores of `cores` not taken by other threads, the asking one included in the answer: the
    // busier of the load right now (a build that has just started) and over the last minute (a
    // moment between two steps of a busy one). At least 1: the asking thread runs in any case.
    static int freeOf(int cores, const Load& load);
    // The same for this process now: the cores it may run on (a container or `taskset` may give
    // it fewer than the machine has), as the system reports the load. All of them when the load
    // cannot be read.
    static int now();
};
