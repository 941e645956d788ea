// Check image: a recursion without end. Each call keeps a frame on the stack
// until the stack has run down through all of SRAM and the next push lands
// below it, where nothing is mapped.
#include <stdint.h>

#include "delay.h"
#include "misc.h"
#include "usart.h"

// A depth no call reaches; volatile, so the recursion has an end the
// compiler cannot see past.
volatile uint32_t bottom = 0xFFFFFFFFu;

extern "C" __attribute__((noinline, used)) uint32_t descend(uint32_t depth) {
  if (depth == bottom) return 0;
  volatile uint32_t frame[8];
  for (uint32_t i = 0; i < 8; ++i) frame[i] = depth + i;
  return descend(depth + 1) + frame[depth & 7u];
}

int main(void) {
  NVIC_PriorityGroupConfig(NVIC_PriorityGroup_2);
  delay_init(168);
  uart_init(115200);
  printf("descending\r\n");
  printf("%u\r\n", static_cast<unsigned>(descend(0)));
  while (1) {
  }
}
