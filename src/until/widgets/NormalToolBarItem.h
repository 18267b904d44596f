#pragma once

#include <QAction>
#include <QSize>

// A toolbar command whose size stays what its layout gives it.
class NormalToolBarItem : public QAction {
    Q_OBJECT
  public:
    using QAction::QAction;

    void setMinSize(const QSize&) {}
    void setMaxSize(const QSize&) {}
};
