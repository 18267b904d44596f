#include "until/widgets/NormalToolBarItem.h"
