// Fixture of the touch-module tests: a fresh board with the delays running,
// the drawing recorder on the host bus, and the console untimed.
#pragma once

#include "board_fixture.h"
#include "delay.h"
#include "draw_log.h"
#include "touch.h"

class TouchTest : public BoardTest {
 protected:
  DrawRecorder screen;
  void SetUp() override {
    BoardTest::SetUp();
    delay_init(168);
    board.attach_bus(&screen);
    board.set_uart_timed(false);
  }

  // The converter's pins as the resistive start-up sets them: PEN and DOUT
  // inputs with pull-up, TCLK, TCS and TDIN push-pull outputs.
  static void set_up_converter_pins() {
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
};
