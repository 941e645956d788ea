// The busy-loop primitive of the seam for the host-compiled firmware: the
// board's clock moves on by what the loop takes on the chip (events due on
// the way run at their times), and the PC does not spin.
#include "stm32f4xx.h"
#include "vboard/board.h"
#include "vboard/busy_loop.h"

extern "C" void hw_busy_loop(uint16_t units, uint16_t passes) {
  vb::Board& b = vb::Board::get();
  b.advance_to(b.now() + b.hclk_ticks(vb::busy_loop_cycles(units, passes)));
}
