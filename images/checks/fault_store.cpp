// Check image: a store where the chip has nothing mapped (0x30000000 lies
// between SRAM and the peripherals). On a board this ends in a bus fault;
// the emulated chip must name the address, the PC and this function.
#include <stdint.h>

#include "delay.h"
#include "misc.h"
#include "usart.h"

extern "C" __attribute__((noinline, used)) void store_to_nowhere(uint32_t value) {
  *reinterpret_cast<volatile uint32_t*>(0x30000000u) = value;
}

int main(void) {
  NVIC_PriorityGroupConfig(NVIC_PriorityGroup_2);
  delay_init(168);
  uart_init(115200);
  printf("storing\r\n");
  store_to_nowhere(0x1234u);
  printf("stored\r\n");
  while (1) {
    delay_ms(10);
  }
}
