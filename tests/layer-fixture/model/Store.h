#pragma once

// The store using a base helper below it: allowed.
#include <until/StringHelper.h>
