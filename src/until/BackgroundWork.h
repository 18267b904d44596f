#pragma once

#include <QString>
#include <functional>

class QObject;

class QWidget;

// Runs a long piece of work (an export of a large read) on a thread of its own while the window
// stays live: the calling (main) thread keeps handling events, and a busy progress window opens
// over `parent` when the work lasts longer than a moment, blocking input to the window meanwhile.
// Returns the work's answer once it has finished. The work must not touch widgets.
class BackgroundWork {
  public:
    static bool run(QWidget* parent, const std::function<bool()>& work);

    // The same with a progress window that counts steps: `label` over a bar from 0 to
    // `maximum`. The work reports its steps through the function it is given, from any thread;
    // the window shows them as they come.
    using Steps = std::function<void(int done)>;
    static bool run(QWidget* parent, const std::function<bool(const Steps&)>& work,
                    const QString& label, int maximum);

    // When the progress window shows: the scheduler gets, on the calling thread, the function
    // that shows it, and calls it (on that thread, while the work runs) once the work has lasted
    // long enough; by default after kProgressDelayMs. Tests give their own clock; an empty
    // function restores the default.
    using ShowScheduler = std::function<void(QObject* context, std::function<void()> show)>;
    static void setShowScheduler(ShowScheduler scheduler);

    // Work shorter than this finishes without a progress window flashing up.
    static constexpr int kProgressDelayMs = 300;
};
