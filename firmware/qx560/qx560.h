// The display controller's register layer: register access and status waits,
// and one setter per controller setting, grouped by controller block.
#pragma once
#include "qx560_access.h"
