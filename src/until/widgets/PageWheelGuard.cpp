#include "until/widgets/PageWheelGuard.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QWheelEvent>

PageWheelGuard::PageWheelGuard(QAbstractScrollArea* area) : QObject(area), area_(area) {
    setObjectName(QStringLiteral("PageWheelGuard"));
}

bool PageWheelGuard::isWheelControl(const QWidget* control) {
    // QAbstractSpinBox covers the spin boxes and the date and time edits.
    return qobject_cast<const QComboBox*>(control) ||
           qobject_cast<const QAbstractSpinBox*>(control);
}

void PageWheelGuard::install(QAbstractScrollArea* area) {
    if (!area) return;
    PageWheelGuard* guard = area->findChild<PageWheelGuard*>(QString(), Qt::FindDirectChildrenOnly);
    if (!guard) guard = new PageWheelGuard(area);
    QWidget* viewport = area->viewport();
    for (QWidget* control : viewport->findChildren<QWidget*>()) {
        // Pop-up windows of the page's controls (a calendar's year box) are not the page.
        if (!isWheelControl(control) || !viewport->isAncestorOf(control)) continue;
        // A wheel turned over a control would otherwise hand it the focus first, and then
        // change its value as if the user had picked it.
        if (control->focusPolicy() == Qt::WheelFocus) control->setFocusPolicy(Qt::StrongFocus);
        control->removeEventFilter(guard);  // installed once, however often this runs
        control->installEventFilter(guard);
    }
}

bool PageWheelGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel) return QObject::eventFilter(watched, event);
    auto* control = qobject_cast<QWidget*>(watched);
    if (!control || control->hasFocus()) return QObject::eventFilter(watched, event);
    QWidget* viewport = area_ ? area_->viewport() : nullptr;
    if (!viewport || !viewport->isAncestorOf(control)) return QObject::eventFilter(watched, event);
    // Taken here: the turn does not travel on to the control's parents as well.
    event->accept();
    // The page scrolls as it does over a label: the scroll area takes the turn from its
    // viewport, at the same place.
    const auto* wheel = static_cast<QWheelEvent*>(event);
    QWheelEvent passed(control->mapTo(viewport, wheel->position()), wheel->globalPosition(),
                       wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                       wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source());
    QCoreApplication::sendEvent(viewport, &passed);
    return true;
}
