#pragma once

#include <functional>

// Ending and restarting the program from the compliance windows. The program ends through the
// application's normal quit, so the store writes the entries already handed to it (the exit
// entry among them) before the process goes. A restart starts a new instance of the same program
// with the same arguments and then quits this one the same way.
//
// Tests replace both with hooks so that nothing quits or starts.
class ProgramLifecycle {
  public:
    using Hook = std::function<void()>;

    static void quit();
    static void restart();

    // Empty hooks restore the real behaviour.
    static void setQuitHook(Hook hook);
    static void setRestartHook(Hook hook);
};
