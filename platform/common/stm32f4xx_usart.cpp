/*
 * Programs a USART's frame format, baud rate, enable and interrupt bits, and reads its status and
 * data. USART_Init does not set the UE bit itself, so USART_Cmd must still switch the port on.
 */
#include "stm32f4xx_usart.h"

// USART1 sits on APB2, which the start-up code runs at 84 MHz.
static constexpr uint32_t kApb2Hz = 84000000u;

void USART_Init(USART_TypeDef* USARTx, USART_InitTypeDef* init) {
  USARTx->CR2 = (USARTx->CR2 & ~0x3000u) | init->USART_StopBits;
  uint32_t cr1 = USARTx->CR1 & ~(USART_CR1_M | USART_CR1_PCE | 0x0200u | USART_CR1_TE | USART_CR1_RE);
  USARTx->CR1 = cr1 | init->USART_WordLength | init->USART_Parity | init->USART_Mode;
  USARTx->CR3 = (USARTx->CR3 & ~0x0300u) | init->USART_HardwareFlowControl;
  // Oversampling by 16: BRR = f / baud as 12.4 fixed point, rounded.
  const uint32_t baud = init->USART_BaudRate != 0 ? init->USART_BaudRate : 1;
  // For 115200 baud: (84000000 + 57600) / 115200 = 729, which is 45 and 9/16.
  USARTx->BRR = (kApb2Hz + baud / 2) / baud;
}

void USART_Cmd(USART_TypeDef* USARTx, FunctionalState state) {
  if (state != DISABLE) {
    USARTx->CR1 |= USART_CR1_UE;
  } else {
    USARTx->CR1 &= ~USART_CR1_UE;
  }
}

void USART_ITConfig(USART_TypeDef* USARTx, uint16_t it, FunctionalState state) {
  // The low byte of the argument is the CR1 enable mask; the high byte matters only to
  // USART_GetITStatus.
  const uint32_t enable_bit = it & 0xFFu;
  if (state != DISABLE) {
    USARTx->CR1 |= enable_bit;
  } else {
    USARTx->CR1 &= ~enable_bit;
  }
}

ITStatus USART_GetITStatus(USART_TypeDef* USARTx, uint16_t it) {
  const uint32_t enable_bit = it & 0xFFu;
  // A high byte of 5 selects RXNE; any other value is answered from TC.
  const uint32_t flag = (it >> 8) == 5 ? USART_SR_RXNE : USART_SR_TC;
  return ((USARTx->CR1 & enable_bit) != 0 && (USARTx->SR & flag) != 0) ? SET : RESET;
}

// Reading DR also clears RXNE in the hardware.
uint16_t USART_ReceiveData(USART_TypeDef* USARTx) { return static_cast<uint16_t>(USARTx->DR & 0x1FFu); }

FlagStatus USART_GetFlagStatus(USART_TypeDef* USARTx, uint16_t flag) {
  return (USARTx->SR & flag) != 0 ? SET : RESET;
}
