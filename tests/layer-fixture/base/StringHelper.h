#pragma once

// A base helper reaching up into the logger classes with angle brackets: refused.
#include <devices/Probe.h>
