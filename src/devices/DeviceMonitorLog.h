#pragma once

#include <QLoggingCategory>

// Diagnostics of the hot-plug monitor and its event sources ("quillmere.devices.monitor").
// They go to the system log only; the user never sees them.
Q_DECLARE_LOGGING_CATEGORY(lcDeviceMonitor)
