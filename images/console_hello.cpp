// Smallest image with a console: proves start-up, the 168 MHz clock (the
// baud rate depends on it) and the USART1 console on the board.
#include "delay.h"
#include "misc.h"
#include "usart.h"

int main(void) {
  NVIC_PriorityGroupConfig(NVIC_PriorityGroup_2);
  delay_init(168);
  uart_init(115200);
  printf("console ok\r\n");
  while (1) {
  }
}
