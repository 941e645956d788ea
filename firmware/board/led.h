// LED0 (PF9) and LED1 (PF10): push-pull outputs, lit when low.
#pragma once
#include "sys.h"

#define LED0 PFout(9)
#define LED1 PFout(10)

void LED_Init(void);
