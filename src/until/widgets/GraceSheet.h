#pragma once

#include <QObject>
#include <QTimer>

class QDialog;

// Shows a busy window (a read's progress, a write's busy window) over its parent for the length
// of an operation without flashing it up for a short one.
//
// Opened, the dialog is at once window-modal over its parent, so the parent takes no keys and no
// clicks while the operation runs, but it is kept off the screen: a window mapped and unmapped
// again within a few tens of milliseconds races the window manager, which may map it after it
// was withdrawn and leave it on screen, empty, or hand it the keyboard after it has gone. Only
// once the operation has lasted `graceMs` does the window go on screen, and not while another
// program has the keyboard (the user is at work there; it goes on screen once the program has
// the keyboard again), nor over a message that opened meanwhile (until it is answered). Closed, it
// leaves the screen; one put on screen so late that the window manager has not shown it yet leaves
// once it has, so it is never left mapped.
class GraceSheet : public QObject {
    Q_OBJECT
  public:
    static constexpr int kGraceMs = 400;

    // Owned by `dialog`; the dialog's modality is set by the caller (window-modal by default).
    explicit GraceSheet(QDialog* dialog, int graceMs = kGraceMs);

    // Blocks the parent now and puts the dialog on screen after the grace. Opening an open
    // sheet keeps it as it is (and takes back a close still waiting for the window manager).
    void open();
    // Ends the operation: the dialog leaves the screen and the parent is free again.
    void close();

    // Whether the dialog blocks its parent (on screen or not).
    bool isOpen() const;
    // Whether the dialog has been put on screen (and is not on its way off it).
    bool isOnScreen() const;

  signals:
    // The dialog has left the screen and no longer blocks its parent.
    void closed();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void reveal();
    void finishClose();

    QDialog* dialog_;
    QTimer grace_;
    // A close that waits for the window manager to have shown the window first.
    bool closing_ = false;
    // Bounds that wait: a window manager that never shows the window does not keep it.
    QTimer closeLimit_;
};
