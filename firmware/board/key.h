// The four keys: KEY0 PE4, KEY1 PE3, KEY2 PE2 (pull-up, 0 when pressed) and
// WK_UP PA0 (pull-down, 1 when pressed).
#pragma once
#include "sys.h"

#define KEY0 GPIO_ReadInputDataBit(GPIOE, GPIO_Pin_4)
#define KEY1 GPIO_ReadInputDataBit(GPIOE, GPIO_Pin_3)
#define KEY2 GPIO_ReadInputDataBit(GPIOE, GPIO_Pin_2)
#define WK_UP GPIO_ReadInputDataBit(GPIOA, GPIO_Pin_0)

#define KEY0_PRES 1
#define KEY1_PRES 2
#define KEY2_PRES 3
#define WKUP_PRES 4

void KEY_Init(void);
unsigned char Scan_Key(void);
u8 KEY_Scan(u8 mode);
void WaitKey(void);
void WaitKeyBL(void);
void Waiting_Key(void);
unsigned char Scan_Key_delay(unsigned int t);
unsigned char Scan_FunctionKey(void);
