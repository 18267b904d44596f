#include "until/view/NormalToolBarItem.h"
