// Check image: a store into flash (its first word, the initial stack
// pointer). Flash is written only through its controller; the emulated chip
// must refuse the store and name the address, the PC and this function.
#include <stdint.h>

#include "delay.h"
#include "misc.h"
#include "usart.h"

extern "C" __attribute__((noinline, used)) void store_to_flash(uint32_t value) {
  *reinterpret_cast<volatile uint32_t*>(0x08000000u) = value;
}

int main(void) {
  NVIC_PriorityGroupConfig(NVIC_PriorityGroup_2);
  delay_init(168);
  uart_init(115200);
  printf("storing\r\n");
  store_to_flash(0x5678u);
  printf("stored\r\n");
  while (1) {
    delay_ms(10);
  }
}
