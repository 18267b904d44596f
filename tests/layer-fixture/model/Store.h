#pragma once

// The store using a base helper below it: allowed.
#include <base/StringHelper.h>
