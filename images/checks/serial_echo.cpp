// Check image: the console's receive interrupt. The USART1 handler collects
// a CR LF line into USART_RX_BUF; the main loop waits for it in 1 ms steps
// (with floating-point work going on, so the interrupt meets an active FP
// context) and echoes it.
#include "delay.h"
#include "misc.h"
#include "usart.h"

volatile float fp_work = 1.0f;

int main(void) {
  NVIC_PriorityGroupConfig(NVIC_PriorityGroup_2);
  delay_init(168);
  uart_init(115200);
  printf("ready\r\n");
  while ((USART_RX_STA & 0x8000) == 0) {
    fp_work = fp_work * 1.5f + 0.25f;
    delay_ms(1);
  }
  const int len = USART_RX_STA & 0x3FFF;
  printf("line of %d bytes: ", len);
  for (int i = 0; i < len; ++i) printf("%c", USART_RX_BUF[i]);
  printf("\r\n");
  while (1) {
    delay_ms(10);
  }
}
