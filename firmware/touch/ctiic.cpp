/*
 * Bit-bangs an I2C master on two GPIO pins, with delays pacing the edges. A transfer opens with a
 * start, sends bytes that each need an acknowledge wait or reads bytes that include their own
 * reply, and closes with a stop. Start, sent byte and acknowledge leave SCL low, so the next step
 * can move SDA unseen.
 */
#include "ctiic.h"

#include "delay.h"
#include "stm32f4xx_gpio.h"
#include "stm32f4xx_rcc.h"

void CT_Delay(void) { delay_us(2); }

void CT_IIC_Init(void) {
  GPIO_InitTypeDef GPIO_InitStructure;
  RCC_AHB1PeriphClockCmd(RCC_AHB1Periph_GPIOB | RCC_AHB1Periph_GPIOF, ENABLE);
  GPIO_InitStructure.GPIO_Pin = GPIO_Pin_0;
  GPIO_InitStructure.GPIO_Mode = GPIO_Mode_OUT;
  GPIO_InitStructure.GPIO_OType = GPIO_OType_PP;
  GPIO_InitStructure.GPIO_Speed = GPIO_Speed_100MHz;
  GPIO_InitStructure.GPIO_PuPd = GPIO_PuPd_UP;
  GPIO_Init(GPIOB, &GPIO_InitStructure);
  GPIO_InitStructure.GPIO_Pin = GPIO_Pin_11;
  GPIO_Init(GPIOF, &GPIO_InitStructure);
}

void CT_IIC_Start(void) {
  CT_SDA_OUT();
  // On a repeated start SCL is still low, so SDA must rise first; rising after SCL would signal a
  // stop.
  CT_IIC_SDA = 1;
  CT_IIC_SCL = 1;
  delay_us(30);
  CT_IIC_SDA = 0;  // SDA falls while SCL is high: start
  CT_Delay();
  CT_IIC_SCL = 0;  // hold the bus for the first bit
}

void CT_IIC_Stop(void) {
  CT_SDA_OUT();
  CT_IIC_SCL = 1;
  delay_us(30);
  CT_IIC_SDA = 0;
  CT_Delay();
  CT_IIC_SDA = 1;  // SDA rises while SCL is high: stop
}

u8 CT_IIC_Wait_Ack(void) {
  u8 ucErrTime = 0;
  CT_SDA_IN();
  // Sets only the latch while the pin is an input, so the next switch to output begins high.
  CT_IIC_SDA = 1;
  CT_IIC_SCL = 1;
  CT_Delay();
  while (CT_READ_SDA) {
    ucErrTime++;
    if (ucErrTime > 250) {
      CT_IIC_Stop();
      return 1;
    }
    CT_Delay();
  }
  CT_IIC_SCL = 0;
  return 0;
}

void CT_IIC_Ack(void) {
  // A read leaves SCL high after its eighth bit; it must fall before SDA is driven.
  CT_IIC_SCL = 0;
  CT_SDA_OUT();
  CT_Delay();
  CT_IIC_SDA = 0;
  CT_Delay();
  CT_IIC_SCL = 1;
  CT_Delay();
  CT_IIC_SCL = 0;
}

void CT_IIC_NAck(void) {
  CT_IIC_SCL = 0;
  CT_SDA_OUT();
  CT_Delay();
  CT_IIC_SDA = 1;
  CT_Delay();
  CT_IIC_SCL = 1;
  CT_Delay();
  CT_IIC_SCL = 0;
}

void CT_IIC_Send_Byte(u8 txd) {
  CT_SDA_OUT();
  CT_IIC_SCL = 0;
  CT_Delay();
  for (u8 t = 0; t < 8; t++) {
    CT_IIC_SDA = (txd & 0x80) >> 7;
    txd = static_cast<u8>(txd << 1);
    CT_IIC_SCL = 1;
    CT_Delay();
    CT_IIC_SCL = 0;
    CT_Delay();
  }
}

u8 CT_IIC_Read_Byte(unsigned char ack) {
  u8 receive = 0;
  CT_SDA_IN();
  delay_us(30);
  for (u8 i = 0; i < 8; i++) {
    CT_IIC_SCL = 0;
    CT_Delay();
    CT_IIC_SCL = 1;
    receive = static_cast<u8>(receive << 1);
    if (CT_READ_SDA) receive++;
  }
  if (!ack)
    CT_IIC_NAck();
  else
    CT_IIC_Ack();
  return receive;
}
