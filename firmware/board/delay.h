// Exact blocking delays counted by SysTick in polled mode (interrupt off).
#pragma once
#include "sys.h"

// Must run first; SYSCLK is the core clock in MHz (168).
void delay_init(u8 SYSCLK);
// nus >= 1 and nus * 21 <= 0xFFFFFF; 0 returns at once.
void delay_us(u32 nus);
// nms * 21000 <= 0xFFFFFF (up to 798 ms); used by delay_ms.
void delay_xms(u16 nms);
// Any value; works in chunks of 540 ms.
void delay_ms(u16 nms);
