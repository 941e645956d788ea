/*
 * Runs the serial console: fputc sends characters by polling, and the receive interrupt gathers
 * one line into USART_RX_BUF. USART_RX_STA is both the write index and the line state; once it
 * marks a complete line, further bytes are dropped until the word is set back to 0. uart_init must
 * run before anything is printed.
 */
#include "usart.h"

// The stream object printf writes to; fputc ignores which one it is given.
FILE __stdout;

u8 USART_RX_BUF[USART_REC_LEN];
u16 USART_RX_STA = 0;

// Nothing is hosted by a debugger: exit does nothing.
void _sys_exit(int x) { (void)x; }

int fputc(int ch, FILE* f) {
  (void)f;
  // Bit 6 is transmission complete, so each character waits until the previous one has fully left.
  while ((USART1->SR & 0x40) == 0) {
  }
  USART1->DR = static_cast<u8>(ch);
  return ch;
}

void uart_init(u32 bound) {
  RCC_AHB1PeriphClockCmd(RCC_AHB1Periph_GPIOA, ENABLE);
  RCC_APB2PeriphClockCmd(RCC_APB2Periph_USART1, ENABLE);

  GPIO_PinAFConfig(GPIOA, GPIO_PinSource9, GPIO_AF_USART1);
  GPIO_PinAFConfig(GPIOA, GPIO_PinSource10, GPIO_AF_USART1);

  GPIO_InitTypeDef GPIO_InitStructure;
  GPIO_InitStructure.GPIO_Pin = GPIO_Pin_9 | GPIO_Pin_10;
  GPIO_InitStructure.GPIO_Mode = GPIO_Mode_AF;
  GPIO_InitStructure.GPIO_Speed = GPIO_Speed_50MHz;
  GPIO_InitStructure.GPIO_OType = GPIO_OType_PP;
  GPIO_InitStructure.GPIO_PuPd = GPIO_PuPd_UP;
  GPIO_Init(GPIOA, &GPIO_InitStructure);

  USART_InitTypeDef USART_InitStructure;
  USART_InitStructure.USART_BaudRate = bound;
  USART_InitStructure.USART_WordLength = USART_WordLength_8b;
  USART_InitStructure.USART_StopBits = USART_StopBits_1;
  USART_InitStructure.USART_Parity = USART_Parity_No;
  USART_InitStructure.USART_HardwareFlowControl = USART_HardwareFlowControl_None;
  USART_InitStructure.USART_Mode = USART_Mode_Rx | USART_Mode_Tx;
  USART_Init(USART1, &USART_InitStructure);

  USART_Cmd(USART1, ENABLE);

#if EN_USART1_RX
  USART_ITConfig(USART1, USART_IT_RXNE, ENABLE);

  NVIC_InitTypeDef NVIC_InitStructure;
  NVIC_InitStructure.NVIC_IRQChannel = USART1_IRQn;
  NVIC_InitStructure.NVIC_IRQChannelPreemptionPriority = 3;
  NVIC_InitStructure.NVIC_IRQChannelSubPriority = 3;
  NVIC_InitStructure.NVIC_IRQChannelCmd = ENABLE;
  NVIC_Init(&NVIC_InitStructure);
#endif
}

#if EN_USART1_RX
extern "C" void USART1_IRQHandler(void) {
  if (USART_GetITStatus(USART1, USART_IT_RXNE) == RESET) return;
  // Reading the data register also clears the receive flag, so it comes before the early returns;
  // otherwise the interrupt would fire again at once.
  const u8 Res = static_cast<u8>(USART_ReceiveData(USART1));
  if (USART_RX_STA & 0x8000) return;  // a complete line stays complete
  if (USART_RX_STA & 0x4000) {
    if (Res == 0x0A) {
      // The count survives in the low bits: "OK" CR LF takes the word through 1, 2, 0x4002 and
      // 0xC002.
      USART_RX_STA |= 0x8000;
    } else {
      USART_RX_STA = 0;  // CR not followed by LF: the line is discarded
    }
    return;
  }
  if (Res == 0x0D) {
    USART_RX_STA |= 0x4000;
    return;
  }
  USART_RX_BUF[USART_RX_STA & 0x3FFF] = Res;
  USART_RX_STA++;
  // Keeps the index below 200. The 200th byte without a CR resets the count, so the longest line
  // kept is 199 bytes.
  if (USART_RX_STA > (USART_REC_LEN - 1)) USART_RX_STA = 0;  // too long: start over
}
#endif
