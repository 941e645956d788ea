#include "delay.h"

static u8 fac_us = 0;   // SysTick ticks per microsecond
static u16 fac_ms = 0;  // SysTick ticks per millisecond

void delay_init(u8 SYSCLK) {
  SysTick_CLKSourceConfig(SysTick_CLKSource_HCLK_Div8);
  fac_us = SYSCLK / 8;
  fac_ms = static_cast<u16>(static_cast<u16>(fac_us) * 1000);
}

// One polled count-down of `ticks` SysTick ticks.
static void systick_countdown(u32 ticks) {
  SysTick->LOAD = ticks;
  SysTick->VAL = 0x00;
  SysTick->CTRL |= SysTick_CTRL_ENABLE_Msk;
  u32 temp;
  do {
    temp = SysTick->CTRL;
  } while ((temp & 0x01) && !(temp & (1u << 16)));
  SysTick->CTRL &= ~SysTick_CTRL_ENABLE_Msk;
  SysTick->VAL = 0x00;
}

void delay_us(u32 nus) {
  // A reload of 0 never raises COUNTFLAG: a zero wait would never end.
  if (nus == 0) return;
  systick_countdown(nus * fac_us);
}

void delay_xms(u16 nms) {
  if (nms == 0) return;
  systick_countdown(static_cast<u32>(nms) * fac_ms);
}

void delay_ms(u16 nms) {
  u8 repeat = static_cast<u8>(nms / 540);
  const u16 remain = nms % 540;
  while (repeat) {
    delay_xms(540);
    repeat--;
  }
  if (remain) delay_xms(remain);
}
