#include "until/widgets/FlippedView.h"
