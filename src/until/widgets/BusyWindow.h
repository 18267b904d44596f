#pragma once

#include <QPointer>
#include <QProgressDialog>

class GraceSheet;
class QWidget;

// A busy progress window over a window while an operation runs in the background (a serial
// configuration write, stop logging): it keeps the user from starting another command on that
// window from the start (window-modal), goes on screen only when the operation lasts longer
// than a moment (GraceSheet), and closes when this object goes. The window keeps repainting all
// along.
class BusyWindow {
  public:
    explicit BusyWindow(QWidget* parent);
    ~BusyWindow();
    BusyWindow(const BusyWindow&) = delete;
    BusyWindow& operator=(const BusyWindow&) = delete;

    // Whether the progress window shows now.
    bool isShown() const;
    QProgressDialog* dialog() const { return dialog_.data(); }

    // Operations shorter than this finish without a progress window flashing up.
    static constexpr int kDelayMs = 300;

  private:
    QPointer<QProgressDialog> dialog_;  // owned; its parent may take it down first
    QPointer<GraceSheet> sheet_;        // owned by the dialog
};
