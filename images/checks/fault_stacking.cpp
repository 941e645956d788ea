// Check image: an interrupt taken with the main stack pointer in flash. The
// chip cannot write the exception frame there (a BusFault on stacking,
// escalated to HardFault); the emulated chip must name the fault, the stack
// pointer, the PC and this function.
#include <stdint.h>

#include "delay.h"
#include "misc.h"
#include "usart.h"

// Enables and pends line 6 with the stack at 0x08010000, where nothing can
// be stacked; it never returns.
extern "C" __attribute__((naked, noinline, used)) void pend_with_stack_in_flash(void) {
  __asm volatile(
      "  ldr r0, =0xE000E100\n"  // ISER0
      "  movs r1, #0x40\n"
      "  str r1, [r0]\n"
      "  ldr r2, =0x08010000\n"
      "  mov sp, r2\n"
      "  ldr r0, =0xE000E200\n"  // ISPR0
      "  str r1, [r0]\n"
      "  dsb\n"
      "  isb\n"
      "  b .\n"
      "  .ltorg\n");
}

int main(void) {
  NVIC_PriorityGroupConfig(NVIC_PriorityGroup_2);
  delay_init(168);
  uart_init(115200);
  printf("stacking\r\n");
  pend_with_stack_in_flash();
}
