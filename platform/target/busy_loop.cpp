// The busy-loop primitive of the seam on the chip. Kept out of line and in a
// file of its own: the emulated chip recognises it by its symbol, and its
// instruction count per pass is what the virtual board charges for it.
#include "stm32f4xx.h"

extern "C" __attribute__((noinline, used)) void hw_busy_loop(uint16_t units, uint16_t passes) {
  volatile uint16_t t = units;
  while (t--) {
    volatile uint16_t i = passes;
    while (i--) {
    }
  }
}
