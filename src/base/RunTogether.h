#pragma once

#include <functional>

// Runs `work` on `threads` threads at once, this one among them, and returns once all of them
// are done. Where fewer threads can be had, it runs on those there are, so `work` should take
// its share as it goes (from a shared counter, say): what a missing thread would have done is
// then done by the others. However this returns, no thread is left running. `work` must not
// throw on a helper thread; what it throws on this one comes out of runTogether.
void runTogether(int threads, const std::function<void()>& work);
