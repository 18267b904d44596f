#pragma once

#include <QObject>
#include <QPointer>

class QAbstractScrollArea;
class QEvent;
class QWidget;

// On a page of settings that scrolls, the mouse wheel scrolls the page. A pop-up, spin box or
// date-time edit of the page changes its value by the wheel only once the user has picked it
// (it holds the keyboard focus); a wheel turned over one the pointer merely passes scrolls the
// page instead, so reading down a long form never changes a setting that a later save would
// write to the logger.
class PageWheelGuard : public QObject {
    Q_OBJECT
  public:
    // Guards the pop-ups, spin boxes and date-time edits now on the page of `area` (whatever
    // its viewport holds). Calling it again after adding controls guards those as well; the
    // guard lives as long as the area.
    static void install(QAbstractScrollArea* area);
    // Whether `control` is one whose value the wheel changes (and so is guarded on a page).
    static bool isWheelControl(const QWidget* control);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    explicit PageWheelGuard(QAbstractScrollArea* area);

    QPointer<QAbstractScrollArea> area_;
};
