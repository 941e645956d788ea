// Check image: an interrupt-driven console. The USART1 handler sends a
// message from TXE interrupts (a byte each), then waits for the last frame
// to leave with the TC interrupt; after that it collects received bytes from
// RXNE interrupts until the line goes idle (the IDLE interrupt). The main
// loop waits on flags the handler sets, reading CR1 so that board time also
// passes where only the accesses take it, and reports with a polled fputc of
// its own (the image links no console module, so the handler is its own).
#include <stdio.h>

#include "misc.h"
#include "stm32f4xx_gpio.h"
#include "stm32f4xx_rcc.h"
#include "stm32f4xx_usart.h"

FILE __stdout;

namespace {

constexpr uint32_t kSrIdle = 1u << 4, kCr1IdleIe = 1u << 4, kCr1TxeIe = 1u << 7;
const char kMessage[] = "sent by the TXE interrupt\r\n";

}  // namespace

volatile uint32_t tx_next = 0, txe_entries = 0, tc_entries = 0, rxne_entries = 0, idle_entries = 0;
volatile bool tx_done = false, rx_idle = false;
volatile char rx_buf[32];
volatile uint32_t sink;  // what a read only for its effect reads

extern "C" int fputc(int ch, FILE*) {
  while ((USART1->SR & USART_SR_TC) == 0) {
  }
  USART1->DR = static_cast<uint8_t>(ch);
  return ch;
}

extern "C" void USART1_IRQHandler(void) {
  const uint32_t sr = USART1->SR;
  const uint32_t cr1 = USART1->CR1;
  if ((cr1 & USART_CR1_RXNEIE) && (sr & USART_SR_RXNE)) {
    rx_buf[rxne_entries & 31u] = static_cast<char>(USART1->DR);
    rxne_entries = rxne_entries + 1;
  } else if ((cr1 & kCr1IdleIe) && (sr & kSrIdle)) {
    sink = USART1->DR;  // SR, then DR: IDLE clears
    idle_entries = idle_entries + 1;
    rx_idle = true;
  }
  if ((cr1 & kCr1TxeIe) && (sr & USART_SR_TXE)) {
    txe_entries = txe_entries + 1;
    if (kMessage[tx_next] != 0) {
      USART1->DR = static_cast<uint8_t>(kMessage[tx_next]);
      tx_next = tx_next + 1;
    } else {
      USART1->CR1 = (USART1->CR1 & ~kCr1TxeIe) | USART_CR1_TCIE;
    }
  } else if ((cr1 & USART_CR1_TCIE) && (sr & USART_SR_TC)) {
    tc_entries = tc_entries + 1;
    USART1->CR1 = USART1->CR1 & ~USART_CR1_TCIE;
    tx_done = true;
  }
}

int main(void) {
  NVIC_PriorityGroupConfig(NVIC_PriorityGroup_2);
  RCC_AHB1PeriphClockCmd(RCC_AHB1Periph_GPIOA, ENABLE);
  RCC_APB2PeriphClockCmd(RCC_APB2Periph_USART1, ENABLE);
  GPIO_PinAFConfig(GPIOA, GPIO_PinSource9, GPIO_AF_USART1);
  GPIO_PinAFConfig(GPIOA, GPIO_PinSource10, GPIO_AF_USART1);
  GPIO_InitTypeDef pins;
  pins.GPIO_Pin = GPIO_Pin_9 | GPIO_Pin_10;
  pins.GPIO_Mode = GPIO_Mode_AF;
  pins.GPIO_Speed = GPIO_Speed_50MHz;
  pins.GPIO_OType = GPIO_OType_PP;
  pins.GPIO_PuPd = GPIO_PuPd_UP;
  GPIO_Init(GPIOA, &pins);
  USART_InitTypeDef usart;
  usart.USART_BaudRate = 115200;
  usart.USART_WordLength = USART_WordLength_8b;
  usart.USART_StopBits = USART_StopBits_1;
  usart.USART_Parity = USART_Parity_No;
  usart.USART_HardwareFlowControl = USART_HardwareFlowControl_None;
  usart.USART_Mode = USART_Mode_Rx | USART_Mode_Tx;
  USART_Init(USART1, &usart);
  USART_Cmd(USART1, ENABLE);
  NVIC_InitTypeDef irq;
  irq.NVIC_IRQChannel = USART1_IRQn;
  irq.NVIC_IRQChannelPreemptionPriority = 1;
  irq.NVIC_IRQChannelSubPriority = 1;
  irq.NVIC_IRQChannelCmd = ENABLE;
  NVIC_Init(&irq);

  USART1->CR1 = USART1->CR1 | kCr1TxeIe;
  while (!tx_done) {
    sink = USART1->CR1;
  }
  printf("txe %lu tc %lu\r\n", static_cast<unsigned long>(txe_entries), static_cast<unsigned long>(tc_entries));

  USART1->CR1 = USART1->CR1 | USART_CR1_RXNEIE | kCr1IdleIe;
  printf("receiving\r\n");
  while (!rx_idle) {
    sink = USART1->CR1;
  }
  printf("idle after %lu bytes: ", static_cast<unsigned long>(rxne_entries));
  for (uint32_t i = 0; i < rxne_entries && i < 32; ++i) fputc(rx_buf[i], &__stdout);
  printf("\r\n");
  while (1) {
    sink = USART1->CR1;
  }
}
