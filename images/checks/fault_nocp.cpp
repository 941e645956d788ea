// Check image: a floating-point instruction with the FPU's coprocessors
// denied in CPACR (its reset value). The chip takes a NOCP UsageFault,
// escalated to HardFault as UsageFault is not enabled; the emulated chip
// must name it, the PC and this function.
#include "delay.h"
#include "misc.h"
#include "usart.h"

volatile float fp_value = 1.5f;

extern "C" __attribute__((noinline, used)) void fp_without_access(void) { fp_value = fp_value * 3.0f; }

int main(void) {
  NVIC_PriorityGroupConfig(NVIC_PriorityGroup_2);
  delay_init(168);
  uart_init(115200);
  printf("denying\r\n");
  *reinterpret_cast<volatile uint32_t*>(0xE000ED88u) &= ~(0xFu << 20);  // CPACR: CP10, CP11 no access
  __asm volatile("dsb\n isb" ::: "memory");
  fp_without_access();
  printf("computed\r\n");
  while (1) {
    delay_ms(10);
  }
}
