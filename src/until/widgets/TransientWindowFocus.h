#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;
class QWindow;

// Keeps the keyboard with the program's windows when a window it shows by itself for a while (a
// progress or busy window, a sheet) goes away.
//
// Under a window manager such a window may be mapped and unmapped before the manager has given
// it the focus. The manager's late focus request then reaches the window after it has gone, and
// the toolkit takes the hidden window for the active one: key presses go to it, the window it was
// shown over gets none (no shortcut, no typing) until some other window comes and goes. And when
// the short-lived window never became active, the toolkit hands nothing back when it hides.
//
// So: when a watched window hides, the window it belonged to is made active again and its focus
// widget gets the focus back, whether or not the short-lived window was ever active; and whenever
// the focus lands on a window that is not on screen, it goes to the window that one belonged to.
//
// Only the program's own keyboard is handed back: when another program has the keyboard (the
// user went on working there while a read ran), the program leaves it there and activates none
// of its windows.
class TransientWindowFocus : public QObject {
    Q_OBJECT
  public:
    // Who has the keyboard: one of the program's windows, another program's window, or nobody
    // (the focus reverted to the screen, or the window that had it has just gone).
    enum class KeyboardHolder { Program, OtherProgram, Nobody };
    // Under X the server says where the input focus is: on a window of this program (or inside
    // one), inside another client's window, or on none of them. A server that names nobody
    // while the toolkit still has a focus window (the focused window has only just gone) counts
    // as the program's. Without X, the toolkit's focus window decides.
    static KeyboardHolder keyboardHolder();
    // Whether the program may take the keyboard now: no other program has it.
    static bool mayTakeKeyboard() { return keyboardHolder() != KeyboardHolder::OtherProgram; }
    // Replaces how the holder is found (tests); an empty function restores the default.
    static void setKeyboardProbe(std::function<KeyboardHolder()> probe);

    // Watches `transient` (a window with a parent) for as long as it lives; also starts the
    // application-wide watch below.
    static void watch(QWidget* transient);
    // Starts watching, once per run, for the focus landing on a window that is not shown.
    static void watchApplication();

    // Makes `owner` (or the modal window still open over the program) the active window again
    // and gives the focus back to `focus` when that still can take it. Does nothing while
    // another program has the keyboard.
    static void handBack(QWidget* owner, QWidget* focus);
    // The program's window a hidden window belonged to: its parent's window, or else the first
    // shown main window.
    static QWidget* ownerOf(QWindow* hidden);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    explicit TransientWindowFocus(QWidget* transient);

    QPointer<QWidget> owner_;
    QPointer<QWidget> focus_;
};
