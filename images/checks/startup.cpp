// Check image: what the start-up code leaves in RAM. main stops at once
// (BKPT, a stop the emulated chip names), so .data and .bss hold what the
// reset handler made of them: .data a copy of its flash image, .bss zero.
// Both sections have words of their own here, so neither is empty;
// `ccm_base` names the core-coupled memory, which nothing loads or clears.
#include <stdint.h>

extern "C" {
uint32_t startup_data[4] = {0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u};
uint32_t startup_bss[4];
}

__asm__(
    ".global ccm_base\n"
    ".set ccm_base, 0x10000000\n");

int main(void) {
  // The arrays stay in the image: main hands their addresses to the
  // breakpoint without touching them.
  __asm volatile("bkpt #0x42" ::"r"(startup_data), "r"(startup_bss) : "memory");
  for (;;) {
  }
}
