#pragma once

// A controller using a report writer below it: allowed.
#include "until/Report.h"
