// GPIO set-up and pin access.
#pragma once
#include "stm32f4xx.h"

// Configures port pins and reads or drives them, with enum values equal to the codes the port's
// register fields hold. The port's clock has to be enabled through RCC first. A peripheral pin
// needs both GPIO_Mode_AF from GPIO_Init and a function number from GPIO_PinAFConfig.
typedef enum { GPIO_Mode_IN = 0x00, GPIO_Mode_OUT = 0x01, GPIO_Mode_AF = 0x02, GPIO_Mode_AN = 0x03 } GPIOMode_TypeDef;
typedef enum { GPIO_OType_PP = 0x00, GPIO_OType_OD = 0x01 } GPIOOType_TypeDef;
typedef enum {
  GPIO_Speed_2MHz = 0x00,
  GPIO_Speed_25MHz = 0x01,
  GPIO_Speed_50MHz = 0x02,
  GPIO_Speed_100MHz = 0x03
} GPIOSpeed_TypeDef;
typedef enum { GPIO_PuPd_NOPULL = 0x00, GPIO_PuPd_UP = 0x01, GPIO_PuPd_DOWN = 0x02 } GPIOPuPd_TypeDef;

typedef struct {
  uint32_t GPIO_Pin;             // pin mask, GPIO_Pin_0 ... GPIO_Pin_15
  GPIOMode_TypeDef GPIO_Mode;
  GPIOSpeed_TypeDef GPIO_Speed;
  GPIOOType_TypeDef GPIO_OType;
  GPIOPuPd_TypeDef GPIO_PuPd;
} GPIO_InitTypeDef;

// One bit a pin, so pins that share a set-up can be ORed: pins 9 and 10 together are 0x0600.
#define GPIO_Pin_0 ((uint16_t)0x0001)
#define GPIO_Pin_1 ((uint16_t)0x0002)
#define GPIO_Pin_2 ((uint16_t)0x0004)
#define GPIO_Pin_3 ((uint16_t)0x0008)
#define GPIO_Pin_4 ((uint16_t)0x0010)
#define GPIO_Pin_5 ((uint16_t)0x0020)
#define GPIO_Pin_6 ((uint16_t)0x0040)
#define GPIO_Pin_7 ((uint16_t)0x0080)
#define GPIO_Pin_8 ((uint16_t)0x0100)
#define GPIO_Pin_9 ((uint16_t)0x0200)
#define GPIO_Pin_10 ((uint16_t)0x0400)
#define GPIO_Pin_11 ((uint16_t)0x0800)
#define GPIO_Pin_12 ((uint16_t)0x1000)
#define GPIO_Pin_13 ((uint16_t)0x2000)
#define GPIO_Pin_14 ((uint16_t)0x4000)
#define GPIO_Pin_15 ((uint16_t)0x8000)
#define GPIO_Pin_All ((uint16_t)0xFFFF)

// Pin numbers, not masks. GPIO_PinAFConfig needs these, yet its uint16_t parameter also accepts a
// GPIO_Pin_x mask without complaint: pin 9 is 9 here but 0x0200 as a mask.
#define GPIO_PinSource0 ((uint8_t)0)
#define GPIO_PinSource1 ((uint8_t)1)
#define GPIO_PinSource2 ((uint8_t)2)
#define GPIO_PinSource3 ((uint8_t)3)
#define GPIO_PinSource4 ((uint8_t)4)
#define GPIO_PinSource5 ((uint8_t)5)
#define GPIO_PinSource6 ((uint8_t)6)
#define GPIO_PinSource7 ((uint8_t)7)
#define GPIO_PinSource8 ((uint8_t)8)
#define GPIO_PinSource9 ((uint8_t)9)
#define GPIO_PinSource10 ((uint8_t)10)
#define GPIO_PinSource11 ((uint8_t)11)
#define GPIO_PinSource12 ((uint8_t)12)
#define GPIO_PinSource13 ((uint8_t)13)
#define GPIO_PinSource14 ((uint8_t)14)
#define GPIO_PinSource15 ((uint8_t)15)

// Four-bit function numbers; each pin has its own such field, eight pins to a register, so pin 10
// uses bits 11:8 of the second one.
#define GPIO_AF_USART1 ((uint8_t)0x07)
#define GPIO_AF_FSMC ((uint8_t)0x0C)

void GPIO_Init(GPIO_TypeDef* GPIOx, GPIO_InitTypeDef* GPIO_InitStruct);
void GPIO_SetBits(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin);
void GPIO_ResetBits(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin);
// Meant for a single pin: a mask of several cannot tell which of them is high.
uint8_t GPIO_ReadInputDataBit(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin);
void GPIO_PinAFConfig(GPIO_TypeDef* GPIOx, uint16_t GPIO_PinSource, uint8_t GPIO_AF);
