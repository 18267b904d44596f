#pragma once

#include <functional>

class QWidget;

// Runs a long piece of work (an export of a large read) on a thread of its own while the window
// stays live: the calling (main) thread keeps handling events, and a busy progress window opens
// over `parent` when the work lasts longer than a moment, blocking input to the window meanwhile.
// Returns the work's answer once it has finished. The work must not touch widgets.
class BackgroundWork {
  public:
    static bool run(QWidget* parent, const std::function<bool()>& work);
};
