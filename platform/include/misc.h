// Interrupt controller and SysTick clock source.
#pragma once
#include "stm32f4xx.h"

typedef struct {
  uint8_t NVIC_IRQChannel;
  uint8_t NVIC_IRQChannelPreemptionPriority;
  uint8_t NVIC_IRQChannelSubPriority;
  FunctionalState NVIC_IRQChannelCmd;
} NVIC_InitTypeDef;

// Priority grouping, as the PRIGROUP field value placed in AIRCR bits 10:8.
#define NVIC_PriorityGroup_0 ((uint32_t)0x700)  // 0 bits pre-emption, 4 bits sub-priority
#define NVIC_PriorityGroup_1 ((uint32_t)0x600)  // 1 / 3
#define NVIC_PriorityGroup_2 ((uint32_t)0x500)  // 2 / 2
#define NVIC_PriorityGroup_3 ((uint32_t)0x400)  // 3 / 1
#define NVIC_PriorityGroup_4 ((uint32_t)0x300)  // 4 / 0

#define SysTick_CLKSource_HCLK_Div8 ((uint32_t)0xFFFFFFFB)
#define SysTick_CLKSource_HCLK ((uint32_t)0x00000004)

void NVIC_PriorityGroupConfig(uint32_t NVIC_PriorityGroup);
void NVIC_Init(NVIC_InitTypeDef* NVIC_InitStruct);
void SysTick_CLKSourceConfig(uint32_t SysTick_CLKSource);
