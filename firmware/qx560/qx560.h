// The display controller's register layer: register access and status waits,
// and one setter per controller setting, grouped by controller block.
#pragma once
#include "qx560_access.h"
#include "qx560_bte.h"
#include "qx560_chip.h"
#include "qx560_cursor.h"
#include "qx560_display.h"
#include "qx560_draw.h"
#include "qx560_interrupt.h"
#include "qx560_power.h"
#include "qx560_pwm.h"
#include "qx560_text.h"
