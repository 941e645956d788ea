// USART set-up, receive interrupt and data.
#pragma once
#include "stm32f4xx.h"

// Sets up a USART's frame format and baud rate, then serves reception by interrupt and status
// polling. The usual order is clock and pins, USART_Init, USART_ITConfig, then USART_Cmd.
typedef struct {
  uint32_t USART_BaudRate;
  uint16_t USART_WordLength;
  uint16_t USART_StopBits;
  uint16_t USART_Parity;
  uint16_t USART_Mode;
  uint16_t USART_HardwareFlowControl;
} USART_InitTypeDef;

#define USART_WordLength_8b ((uint16_t)0x0000)
// The word length includes the parity bit, so eight data bits with parity need this setting.
#define USART_WordLength_9b ((uint16_t)0x1000)
#define USART_StopBits_1 ((uint16_t)0x0000)
#define USART_StopBits_0_5 ((uint16_t)0x1000)
#define USART_StopBits_2 ((uint16_t)0x2000)
#define USART_StopBits_1_5 ((uint16_t)0x3000)
#define USART_Parity_No ((uint16_t)0x0000)
#define USART_Parity_Even ((uint16_t)0x0400)
#define USART_Parity_Odd ((uint16_t)0x0600)
#define USART_Mode_Rx ((uint16_t)0x0004)
#define USART_Mode_Tx ((uint16_t)0x0008)
#define USART_HardwareFlowControl_None ((uint16_t)0x0000)
#define USART_HardwareFlowControl_RTS ((uint16_t)0x0100)
#define USART_HardwareFlowControl_CTS ((uint16_t)0x0200)
#define USART_HardwareFlowControl_RTS_CTS ((uint16_t)0x0300)

// Interrupt sources: the enable bit in CR1 (low byte) and the status flag
// in SR (high byte) that the source watches.
#define USART_IT_RXNE ((uint16_t)0x0520)
// The high byte is a bit number: 0x06 selects bit 6, which is USART_FLAG_TC. Sources must
// therefore not be ORed, since 0x0520 and 0x0640 would give 0x0760 and point at bit 7.
#define USART_IT_TC ((uint16_t)0x0640)

#define USART_FLAG_RXNE ((uint16_t)0x0020)
#define USART_FLAG_TC ((uint16_t)0x0040)
#define USART_FLAG_TXE ((uint16_t)0x0080)

void USART_Init(USART_TypeDef* USARTx, USART_InitTypeDef* USART_InitStruct);
void USART_Cmd(USART_TypeDef* USARTx, FunctionalState NewState);
void USART_ITConfig(USART_TypeDef* USARTx, uint16_t USART_IT, FunctionalState NewState);
ITStatus USART_GetITStatus(USART_TypeDef* USARTx, uint16_t USART_IT);
// Reading the data register also clears RXNE, so a receive handler that skips this call is entered
// again at once.
uint16_t USART_ReceiveData(USART_TypeDef* USARTx);
FlagStatus USART_GetFlagStatus(USART_TypeDef* USARTx, uint16_t USART_FLAG);
