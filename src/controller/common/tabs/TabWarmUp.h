#pragma once

class QWidget;

// The first tab of a session pays for what Qt sets up on first use (the first item views and
// their headers, the tab pages' layouts, fonts and style): some 30 ms of the window thread on top
// of the tab's own work, while the user waits for the read to appear. A window that calls this
// pays it instead once it has been painted for the first time, while nobody waits on it: an empty
// tab of saved reads is built off screen and shown, then drawn into a picture and dropped, in two
// steps so that the window answers in between.
class TabWarmUp {
  public:
    static void afterFirstPaint(QWidget* window);
};
