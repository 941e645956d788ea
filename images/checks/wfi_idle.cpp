// Check image: a main loop that sleeps in WFI between the bytes the console
// receives (the receive interrupt collects them) and reports each one. Only
// the bytes a run sends wake it; without them no board event is due and the
// run stops naming the WFI. Three bytes ask for what the board does not
// model: 'D' deep sleep, 'P' a WFE with SEVONPEND, 'S' a store-exclusive
// that must fail inside an IT block. 'E' sleeps in WFE with PRIMASK set,
// which no interrupt ends.
#include "delay.h"
#include "misc.h"
#include "usart.h"

volatile uint32_t wakeups = 0;
uint32_t exclusive_word = 0;

int main(void) {
  NVIC_PriorityGroupConfig(NVIC_PriorityGroup_2);
  delay_init(168);
  uart_init(115200);
  printf("idle\r\n");
  unsigned seen = 0;
  while (1) {
    __asm volatile("wfi" ::: "memory");
    wakeups = wakeups + 1;
    const unsigned n = USART_RX_STA & 0x3FFF;
    for (; seen < n; ++seen) {
      const char c = static_cast<char>(USART_RX_BUF[seen]);
      printf("byte %c\r\n", c);
      // 'D' asks for deep sleep in the next WFI, 'P' for a WFE with
      // SEVONPEND: modes the board does not model.
      volatile uint32_t& scr = *reinterpret_cast<volatile uint32_t*>(0xE000ED10u);
      if (c == 'D') scr = scr | (1u << 2);
      if (c == 'P') {
        scr = scr | (1u << 4);
        __asm volatile("sev\n wfe\n wfe" ::: "memory");  // the first WFE clears the event register
      }
      // 'E': the interrupts the next bytes raise are held back by PRIMASK
      // and do not end the WFE (unlike a WFI); nothing else can.
      if (c == 'E') __asm volatile("cpsid i\n sev\n wfe\n wfe\n cpsie i" ::: "memory");
      // 'S': an exclusive load, the next byte's interrupt, and the
      // store-exclusive that must fail inside an IT block.
      if (c == 'S') {
        __asm volatile(
            "ldrex r1, [%0]\n wfi\n cmp r1, r1\n it eq\n strexeq r2, r1, [%0]" ::"r"(&exclusive_word)
            : "r1", "r2", "cc", "memory");
      }
    }
  }
}
