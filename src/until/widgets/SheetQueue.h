#pragma once

#include <functional>

class QObject;
class QWidget;

// One question at a time over a window. A message box or a prompt that would open while another
// one is still open over the same window (two modal windows over one parent: the window manager
// activates one, the toolkit may send the keys to the other or to the window both block) waits
// until that one has been answered. And none opens while another program has the keyboard: a
// modal window that shows asks the window manager to make it active, which would take the keys
// the user is typing there; meanwhile the program's window asks for attention, and the box opens
// once the program has the keyboard again.
class SheetQueue {
  public:
    // Marks `dialog` as a window that asks the user (a prompt), which later ones wait for.
    // Message boxes count without being marked.
    static void markAsking(QWidget* dialog);
    // The window that asks the user over `window` now: a shown modal message box or marked
    // prompt whose parent's window is `window`, other than `self`. Null when there is none.
    static QWidget* asking(QWidget* window, const QWidget* self = nullptr);
    // Runs `show` now when nothing asks over `window` and no other program has the keyboard,
    // else once both hold; never once `context` has gone.
    static void whenFree(QWidget* window, QObject* context, std::function<void()> show);
    // Once `window` is on screen, makes sure it has the keyboard when it is the window the
    // program's keys belong to (the top modal window) and no other program has the keyboard:
    // a window manager that did not activate it is asked to, and a focus the server gave it
    // without the toolkit being told is given again.
    static void takeKeyboardOnceShown(QWidget* window);
};
