// Fixture of the touch-module tests: a fresh board with the delays running,
// the drawing recorder on the host bus, and the console untimed.
#pragma once

#include "board_fixture.h"
#include "converter_pins.h"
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
};
