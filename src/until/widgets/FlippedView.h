#pragma once

#include <QWidget>

// A view whose y axis grows downward; Qt widgets already do, so it only answers the question.
class FlippedView : public QWidget {
    Q_OBJECT
  public:
    using QWidget::QWidget;

    bool isFlipped() const { return true; }
};
