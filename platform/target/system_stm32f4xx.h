// Clock set-up of the chip, run by the reset handler before main.
#pragma once

#include <stdint.h>

// Core clock in Hz once SystemInit has run (168 MHz).
extern "C" uint32_t SystemCoreClock;

// FPU on, 168 MHz from the PLL (AHB 168, APB2 84, APB1 42 MHz), flash wait
// states and caches, vector table at the start of flash.
extern "C" void SystemInit(void);
