/*
 * Reads four keys by polling, as one-shot scans, blocking waits and a short or long press
 * classifier. Scan_Key and KEY_Scan each keep a static flag of their own that re-arms once the
 * keys they watch are released. Waiting_Key, Scan_Key_delay and Scan_FunctionKey go through
 * Scan_Key and so share its flag. KEY_Init and delay_init must have run first.
 */
#include "key.h"

#include "delay.h"

void KEY_Init(void) {
  RCC_AHB1PeriphClockCmd(RCC_AHB1Periph_GPIOA | RCC_AHB1Periph_GPIOE, ENABLE);
  GPIO_InitTypeDef GPIO_InitStructure;
  GPIO_InitStructure.GPIO_Pin = GPIO_Pin_2 | GPIO_Pin_3 | GPIO_Pin_4;
  GPIO_InitStructure.GPIO_Mode = GPIO_Mode_IN;
  GPIO_InitStructure.GPIO_Speed = GPIO_Speed_100MHz;
  GPIO_InitStructure.GPIO_PuPd = GPIO_PuPd_UP;
  GPIO_Init(GPIOE, &GPIO_InitStructure);

  GPIO_InitStructure.GPIO_Pin = GPIO_Pin_0;
  GPIO_InitStructure.GPIO_PuPd = GPIO_PuPd_DOWN;
  GPIO_Init(GPIOA, &GPIO_InitStructure);
}

// Reports a press once, 2 for KEY1 or 3 for KEY2, with KEY1 winning when both are down. The keys
// are read again after 10 ms, so a shorter glitch gives 0.
unsigned char Scan_Key(void) {
  static u8 key_up = 1;
  if (key_up && (KEY1 == 0 || KEY2 == 0)) {
    delay_ms(10);
    key_up = 0;
    if (KEY1 == 0) return 2;
    if (KEY2 == 0) return 3;
    return 0;
  }
  if (KEY1 == 1 && KEY2 == 1) key_up = 1;
  return 0;
}

u8 KEY_Scan(u8 mode) {
  static u8 key_up = 1;
  // A nonzero mode re-arms on every call, so a held key is reported repeatedly.
  if (mode) key_up = 1;
  if (key_up && (KEY0 == 0 || KEY1 == 0 || KEY2 == 0 || WK_UP == 1)) {
    delay_ms(10);
    key_up = 0;
    if (KEY0 == 0) return KEY0_PRES;
    if (KEY1 == 0) return KEY1_PRES;
    if (KEY2 == 0) return KEY2_PRES;
    if (WK_UP == 1) return WKUP_PRES;
    return 0;
  }
  if (KEY0 == 1 && KEY1 == 1 && KEY2 == 1 && WK_UP == 0) key_up = 1;
  return 0;
}

// Tests the level, not an edge: a key kept down passes again after about 400 ms.
void WaitKey(void) {
  delay_ms(200);
  while (GPIO_ReadInputDataBit(GPIOE, GPIO_Pin_3) != 0) {
  }
  delay_ms(200);
}

void WaitKeyBL(void) {
  delay_ms(200);
  while (GPIO_ReadInputDataBit(GPIOE, GPIO_Pin_2) != 0) {
  }
  delay_ms(200);
}

void Waiting_Key(void) {
  while (Scan_Key() == 0) {
  }
}

unsigned char Scan_Key_delay(unsigned int t) {
  for (unsigned int i = 0; i < t; i++) {
    delay_ms(1);
    const unsigned char k = Scan_Key();
    if (k == 2 || k == 3) return 1;
  }
  return 0;
}

// The first key seen is followed until its release, counting passes of about 1 ms. KEY1 held for
// 120 passes gives 1, KEY2 gives 2, and 500 or more on either gives 3.
unsigned char Scan_FunctionKey(void) {
  unsigned int key1_count = 0, key2_count = 0;
  unsigned char state1 = 0, state2 = 0;
  for (;;) {
    delay_ms(1);
    const unsigned char key = Scan_Key();
    if (!state1 && !state2) {
      if (key == 2) state1 = 1;
      if (key == 3) state2 = 1;
    }
    if (state1) {
      if (GPIO_ReadInputDataBit(GPIOE, GPIO_Pin_3) == 0) {
        key1_count++;
        continue;
      }
      break;
    }
    if (state2) {
      if (GPIO_ReadInputDataBit(GPIOE, GPIO_Pin_2) == 0) {
        key2_count++;
        continue;
      }
      break;
    }
  }
  if (key1_count >= 500) return 3;
  if (key1_count >= 1) return 1;
  if (key2_count >= 500) return 3;
  if (key2_count >= 1) return 2;
  return 0;
}
