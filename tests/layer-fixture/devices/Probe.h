#pragma once

// A logger class reaching into the store through a relative path: refused.
#include "../model/Store.h"
