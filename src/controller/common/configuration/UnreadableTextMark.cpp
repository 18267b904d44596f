/*
 * Marks a line edit by attaching a named trailing warning action and setting the same reason text
 * as its placeholder and tooltip. The mark is found again by searching the field's actions for
 * that object name, and a dynamic property records a deliberate clearing: apply resets it, the
 * action's click sets it, and isCleared reads it together with the text.
 */
#include "controller/common/configuration/UnreadableTextMark.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QStyle>

#include "base/StringHelper.h"

namespace UnreadableTextMark {

namespace {

constexpr const char* kActionName = "unreadableTextMark";
constexpr const char* kClearedProperty = "unreadableTextCleared";

// Lookup by object name lets apply run again on a marked field without adding a second sign.
QAction* markOf(const QLineEdit* field) {
    for (QAction* action : field->actions()) {
        if (action->objectName() == QLatin1String(kActionName)) return action;
    }
    return nullptr;
}

}  // namespace

void apply(QLineEdit* field, bool marked) {
    const QString text = localizedString("无法显示的内容（保存时保持不变）");
    field->setPlaceholderText(marked ? text : QString());
    field->setToolTip(marked ? text : QString());
    // Reset on every call, marking or not, so a clearing from an earlier load never carries over.
    field->setProperty(kClearedProperty, false);
    QAction* mark = markOf(field);
    if (marked && !mark) {
        mark = field->addAction(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning),
                                QLineEdit::TrailingPosition);
        mark->setObjectName(QLatin1String(kActionName));
        mark->setToolTip(text + QLatin1Char('\n') + localizedString("点击清除此内容"));
        QObject::connect(mark, &QAction::triggered, field, [field] {
            field->clear();
            field->setProperty(kClearedProperty, true);
            field->setPlaceholderText(QString());
        });
    } else if (!marked && mark) {
        field->removeAction(mark);
        // removeAction only detaches the action; deleting it also ends its click connection.
        delete mark;
    }
}

bool isMarked(const QLineEdit* field) {
    return markOf(field) != nullptr;
}

bool isCleared(const QLineEdit* field) {
    // Typing after the clearing makes the text non-empty, which turns this false while the
    // property stays true.
    return field->property(kClearedProperty).toBool() && field->text().isEmpty();
}

}  // namespace UnreadableTextMark
