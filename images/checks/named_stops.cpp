// Check image: what the emulated chip does not model stops the run naming
// it. The first console byte picks the case:
//   's'  SVC #7
//   't'  SysTick with its interrupt enabled (TICKINT)
//   'p'  PendSV pended through ICSR.PENDSVSET
//   'f'  an undefined instruction with the image's own HardFault and
//        UsageFault handlers in the vector table: the run ends naming the
//        fault, the handlers never run
//   'd'  a store to FPDSCR inside an IT block, with no FP context active
//        and the FP instruction that opens one right after it
#include <stdint.h>

#include "delay.h"
#include "misc.h"
#include "usart.h"

extern "C" {
volatile uint32_t fault_handler_ran;
void HardFault_Handler(void) {
  fault_handler_ran = 1;
  printf("fault handler\r\n");
  for (;;) {
  }
}
void UsageFault_Handler(void) { HardFault_Handler(); }

__attribute__((noinline, used)) void call_supervisor(void) { __asm volatile("svc #7" ::: "memory"); }
__attribute__((noinline, used)) void enable_systick_interrupt(void) {
  volatile uint32_t* ctrl = reinterpret_cast<volatile uint32_t*>(0xE000E010u);
  *ctrl = *ctrl | 2u;  // TICKINT
}
__attribute__((noinline, used)) void pend_pendsv(void) {
  *reinterpret_cast<volatile uint32_t*>(0xE000ED04u) = 1u << 28;  // ICSR.PENDSVSET
  __asm volatile("dsb\n isb" ::: "memory");
}
__attribute__((noinline, used)) void undefined_with_handlers(void) { __asm volatile(".short 0xDE01"); }
__attribute__((noinline, used)) void fpdscr_store_in_it_block(void) {
  __asm volatile(
      "mrs r0, control\n bic r0, r0, #4\n msr control, r0\n isb\n"
      "movw r1, #0xEF3C\n movt r1, #0xE000\n mov r2, #0x01000000\n cmp r1, #0\n"
      "it ne\n strne r2, [r1]\n vmrs r0, fpscr" ::: "r0", "r1", "r2", "cc", "memory");
}
}

int main(void) {
  NVIC_PriorityGroupConfig(NVIC_PriorityGroup_2);
  delay_init(168);
  uart_init(115200);
  printf("case?\r\n");
  while ((USART_RX_STA & 0x3FFF) == 0) delay_ms(1);
  const char c = static_cast<char>(USART_RX_BUF[0]);
  printf("stopping\r\n");
  if (c == 's') call_supervisor();
  if (c == 't') enable_systick_interrupt();
  if (c == 'p') pend_pendsv();
  if (c == 'f') undefined_with_handlers();
  if (c == 'd') fpdscr_store_in_it_block();
  printf("went on\r\n");
  while (1) {
    delay_ms(10);
  }
}
