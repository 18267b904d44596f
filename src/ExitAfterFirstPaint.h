#pragma once

#include <QObject>

class QEvent;

// For measuring start-up: when QUILLMERE_EXIT_AFTER_SHOWN is set, the process ends as soon as
// the first window has been painted (the paint finished and handed to the window system), so
// a script can time a start from launch to the first window shown. The bare Qt window the
// start-up benchmark compares against ends the same way.
class ExitAfterFirstPaint : public QObject {
    Q_OBJECT
  public:
    static constexpr const char* kVariable = "QUILLMERE_EXIT_AFTER_SHOWN";

    // Watches the application's windows when the variable asks for it; does nothing otherwise.
    static void installIfAsked();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    using QObject::QObject;
    bool painted_ = false;
};
