#pragma once

// A report writer that reaches up into the controllers: what the layer check must refuse.
#include "controller/common/Format.h"
