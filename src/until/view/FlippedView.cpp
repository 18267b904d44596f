#include "until/view/FlippedView.h"
