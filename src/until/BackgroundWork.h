#pragma once

#include <QString>
#include <functional>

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
};
