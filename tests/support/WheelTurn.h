#pragma once

#include <QtTest/qtestspontaneevent.h>

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

namespace wheel_turn {

// Turns the mouse wheel by `notches` over the middle of `under` (negative: towards the user,
// down the page), as the window system delivers it: the event goes through the toolkit's own
// path, free to hand the widget the focus and to travel on to its parents.
inline void turn(QWidget* under, int notches) {
    const QPointF at(under->width() / 2.0, under->height() / 2.0);
    QWheelEvent wheel(at, under->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(under, &wheel);
}

// What a control shows as its value: the item of a pop-up, the text of a spin or date box.
inline QString shownValue(const QWidget* control) {
    if (const auto* popUp = qobject_cast<const QComboBox*>(control))
        return QString::number(popUp->currentIndex()) + QLatin1Char(' ') + popUp->currentText();
    if (const auto* box = qobject_cast<const QAbstractSpinBox*>(control)) return box->text();
    return {};
}

}  // namespace wheel_turn
