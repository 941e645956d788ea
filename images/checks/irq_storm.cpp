// Check image: an interrupt that is asserted for ever. The USART1 handler
// of a vector table in SRAM (moved there through VTOR) counts its entries
// and never reads the data register, so once a byte arrives RXNE stays set
// and the handler chains into itself without end; only the run's time
// limit ends it.
#include <stdint.h>
#include <string.h>

#include "delay.h"
#include "misc.h"
#include "usart.h"

volatile uint32_t storm_entries = 0;

extern "C" void storm_handler(void) { storm_entries = storm_entries + 1; }

__attribute__((aligned(512))) uint32_t storm_vectors[16 + 82];

int main(void) {
  NVIC_PriorityGroupConfig(NVIC_PriorityGroup_2);
  delay_init(168);
  uart_init(115200);
  volatile uint32_t& vtor = *reinterpret_cast<volatile uint32_t*>(0xE000ED08u);
  memcpy(storm_vectors, reinterpret_cast<const void*>(vtor), sizeof storm_vectors);
  storm_vectors[16 + USART1_IRQn] = reinterpret_cast<uint32_t>(storm_handler) | 1u;
  vtor = reinterpret_cast<uint32_t>(storm_vectors);
  __asm volatile("dsb\n isb" ::: "memory");
  printf("waiting\r\n");
  while (1) {
    delay_ms(1);
  }
}
