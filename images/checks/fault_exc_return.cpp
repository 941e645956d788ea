// Check image: exception returns the chip refuses with an INVPC UsageFault
// (escalated to HardFault, as UsageFault is not enabled). The first byte
// on the console picks the case; line 6's handler returns through the
// EXC_RETURN the case names:
//   'v'  0xFFFFFFF5: bits 3:0 are no return (0001, 1001 or 1101)
//   'b'  0xFFFFFF79: bits 31:5 are not all ones
//   'f'  0xF7FFFFF9: bits 31:28 all ones make it a return in handler mode,
//        and bits 27:5 are not all ones
//   'h'  0xFFFFFFF1, to handler mode, from a handler entered from thread
//        mode: the frame on the main stack holds IPSR 0
//   'n'  0xFFFFFFF9 from line 7's handler, which pre-empted line 6's: back
//        to thread mode with another exception still active
//   't'  0xFFFFFFF9 branched to in thread mode, where it is no return but
//        an address (the chip faults on the fetch)
//   'x'  0xFFFFFFF9 onto the frame the entry built with its xPSR's Thumb
//        bit cleared by the handler (the chip returns, then faults INVSTATE)
// The emulated chip must name the fault, the value and the handler's return
// (also as where the firmware was).
#include <stdint.h>

#include "delay.h"
#include "misc.h"
#include "usart.h"

extern "C" {
uint32_t exc_value;   // what line 6's handler returns through
uint32_t pend_inner;  // line 6's handler pends line 7 first
uint32_t clear_thumb;  // line 6's handler clears the stacked xPSR's T bit
void thread_branch_to_exc_return(void);
}

__asm__(
    ".syntax unified\n"
    ".thumb\n"
    ".global bad_return_handler\n"
    ".type bad_return_handler, %function\n"
    "bad_return_handler:\n"
    "  ldr r0, =pend_inner\n"
    "  ldr r0, [r0]\n"
    "  cmp r0, #0\n"
    "  beq 1f\n"
    "  ldr r1, =0xE000E200\n"  // ISPR0: line 7
    "  movs r2, #0x80\n"
    "  str r2, [r1]\n"
    "  dsb\n"
    "  isb\n"
    "1:\n"
    "  ldr r0, =clear_thumb\n"
    "  ldr r0, [r0]\n"
    "  cmp r0, #0\n"
    "  beq 2f\n"
    "  ldr r1, [sp, #28]\n"  // the frame's xPSR
    "  bic r1, r1, #0x01000000\n"
    "  str r1, [sp, #28]\n"
    "2:\n"
    "  ldr r0, =exc_value\n"
    "  ldr lr, [r0]\n"
    "  bx lr\n"
    ".ltorg\n"
    ".size bad_return_handler, .-bad_return_handler\n"

    ".global inner_return_handler\n"
    ".type inner_return_handler, %function\n"
    "inner_return_handler:\n"
    "  ldr lr, =0xFFFFFFF9\n"
    "  bx lr\n"
    ".ltorg\n"
    ".size inner_return_handler, .-inner_return_handler\n"

    ".global thread_branch_to_exc_return\n"
    ".type thread_branch_to_exc_return, %function\n"
    "thread_branch_to_exc_return:\n"
    "  ldr r0, =0xFFFFFFF9\n"
    "  bx r0\n"
    ".ltorg\n"
    ".size thread_branch_to_exc_return, .-thread_branch_to_exc_return\n"

    ".global EXTI0_IRQHandler\n"
    ".thumb_set EXTI0_IRQHandler, bad_return_handler\n"
    ".global EXTI1_IRQHandler\n"
    ".thumb_set EXTI1_IRQHandler, inner_return_handler\n");

int main(void) {
  NVIC_PriorityGroupConfig(NVIC_PriorityGroup_2);
  delay_init(168);
  uart_init(115200);
  printf("case?\r\n");
  while ((USART_RX_STA & 0x3FFF) == 0) delay_ms(1);
  const char c = static_cast<char>(USART_RX_BUF[0]);
  exc_value = c == 'v' ? 0xFFFFFFF5u : c == 'b' ? 0xFFFFFF79u : c == 'f' ? 0xF7FFFFF9u : c == 'h' ? 0xFFFFFFF1u : 0xFFFFFFF9u;
  pend_inner = c == 'n';
  clear_thumb = c == 'x';
  printf("returning\r\n");
  if (c == 't') thread_branch_to_exc_return();
  volatile uint8_t* ipr = reinterpret_cast<volatile uint8_t*>(0xE000E400u);
  ipr[6] = 0xC0;
  ipr[7] = 0x40;  // a better group: pre-empts line 6's handler
  *reinterpret_cast<volatile uint32_t*>(0xE000E100u) = (1u << 6) | (1u << 7);  // ISER0
  *reinterpret_cast<volatile uint32_t*>(0xE000E200u) = 1u << 6;                // ISPR0
  __asm volatile("dsb\n isb" ::: "memory");
  printf("returned\r\n");
  while (1) {
    delay_ms(10);
  }
}
