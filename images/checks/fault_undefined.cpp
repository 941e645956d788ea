// Check image: an undefined instruction (UDF #0x42). On a board this ends in
// a usage fault; the emulated chip must name the PC and this function.
#include "delay.h"
#include "misc.h"
#include "usart.h"

extern "C" __attribute__((noinline, used)) void execute_undefined(void) { __asm volatile(".short 0xDE42"); }

int main(void) {
  NVIC_PriorityGroupConfig(NVIC_PriorityGroup_2);
  delay_init(168);
  uart_init(115200);
  printf("executing\r\n");
  execute_undefined();
  printf("executed\r\n");
  while (1) {
    delay_ms(10);
  }
}
