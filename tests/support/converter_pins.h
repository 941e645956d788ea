// The resistive converter's pins as the touch start-up sets them: PEN (PB1)
// and DOUT (PB2) inputs with pull-up; TCLK (PB0), TCS (PC13) and TDIN (PF11)
// push-pull outputs. For tests and fuzz entries that drive the converter
// without running the whole start-up.
#pragma once

#include "stm32f4xx_gpio.h"
#include "stm32f4xx_rcc.h"

inline void set_up_converter_pins() {
  RCC_AHB1PeriphClockCmd(RCC_AHB1Periph_GPIOB | RCC_AHB1Periph_GPIOC | RCC_AHB1Periph_GPIOF, ENABLE);
  GPIO_InitTypeDef g;
  g.GPIO_Pin = GPIO_Pin_1 | GPIO_Pin_2;
  g.GPIO_Mode = GPIO_Mode_IN;
  g.GPIO_Speed = GPIO_Speed_100MHz;
  g.GPIO_OType = GPIO_OType_PP;
  g.GPIO_PuPd = GPIO_PuPd_UP;
  GPIO_Init(GPIOB, &g);
  g.GPIO_Mode = GPIO_Mode_OUT;
  g.GPIO_Pin = GPIO_Pin_0;
  GPIO_Init(GPIOB, &g);
  g.GPIO_Pin = GPIO_Pin_13;
  GPIO_Init(GPIOC, &g);
  g.GPIO_Pin = GPIO_Pin_11;
  GPIO_Init(GPIOF, &g);
}
