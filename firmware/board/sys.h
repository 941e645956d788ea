// Board-wide basics: the device header (types, register blocks, bit-band pin
// words PAout(n) ... PIin(n)) and the build switch for an operating system.
#pragma once
#include "stm32f4xx.h"

#define SYSTEM_SUPPORT_OS 0
