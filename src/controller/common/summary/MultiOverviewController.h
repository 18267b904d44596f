#pragma once

#include "controller/common/summary/OverviewSheetController.h"

// The several-logger summary sheet of the loggers' own figures: one column per logger with its
// own statistics and all its readings. It ignores the time filter.
class MultiOverviewController : public OverviewSheetController {
    Q_OBJECT
  public:
    explicit MultiOverviewController(QWidget* parent = nullptr);
    ~MultiOverviewController() override;

    // One column per logger of the list (a logger listed twice keeps one), in list order; the
    // columns of loggers no longer listed go.
    void setupView() override;

  protected:
    void viewDidLoad() override;
};
