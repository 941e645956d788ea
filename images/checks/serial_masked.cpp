// Check image: the receive interrupt under PRIMASK. With interrupts masked
// the main loop waits 10 ms while a byte arrives; the handler must not run
// then, and must run once the mask is lifted. `masked_count` keeps what the
// line buffer held just before the mask was lifted.
#include "delay.h"
#include "misc.h"
#include "usart.h"

volatile u16 masked_count = 0xFFFF;

int main(void) {
  NVIC_PriorityGroupConfig(NVIC_PriorityGroup_2);
  delay_init(168);
  uart_init(115200);
  printf("masking\r\n");
  __asm volatile("cpsid i" ::: "memory");
  delay_ms(10);
  masked_count = USART_RX_STA;
  __asm volatile("cpsie i" ::: "memory");
  delay_ms(1);
  printf("unmasked: %u byte(s)\r\n", static_cast<unsigned>(USART_RX_STA & 0x3FFF));
  while (1) {
    delay_ms(10);
  }
}
