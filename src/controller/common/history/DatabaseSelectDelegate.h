#pragma once

#include <QList>

#include "model/DeviceLog.h"

// Receives the saved reads the user chose to open in the history picker.
class DatabaseSelectDelegate {
  public:
    virtual ~DatabaseSelectDelegate() = default;

    // The ticked rows (list fetches: without their archives), in the order they were ticked;
    // one to ten rows of one temperature unit. The receiver closes the picker.
    virtual void didDatabaseSelected(const QList<DeviceLog>& rows) = 0;
};
