/*
 * Turns peripheral clocks on or off by setting or clearing the mask's bits in a bus enable
 * register, leaving the other bits as they were.
 */
#include "stm32f4xx_rcc.h"

void RCC_AHB1PeriphClockCmd(uint32_t mask, FunctionalState state) {
  if (state != DISABLE) {
    RCC->AHB1ENR |= mask;
  } else {
    RCC->AHB1ENR &= ~mask;
  }
}

void RCC_AHB3PeriphClockCmd(uint32_t mask, FunctionalState state) {
  if (state != DISABLE) {
    RCC->AHB3ENR |= mask;
  } else {
    RCC->AHB3ENR &= ~mask;
  }
}

void RCC_APB2PeriphClockCmd(uint32_t mask, FunctionalState state) {
  if (state != DISABLE) {
    RCC->APB2ENR |= mask;
  } else {
    RCC->APB2ENR &= ~mask;
  }
}
