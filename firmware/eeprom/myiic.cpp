/*
 * Bit-bangs an I2C master on two GPIO pins, one line level and one delay at a time. A write is a
 * start, then each byte followed by its acknowledge check, then a stop; a read clocks a byte in
 * and sends the acknowledge itself. Start, byte and acknowledged steps end with SCL low, so the
 * next step can change SDA without forming a start or stop.
 */
#include "myiic.h"

#include "delay.h"
#include "stm32f4xx_gpio.h"
#include "stm32f4xx_rcc.h"

void IIC_Init(void) {
  GPIO_InitTypeDef GPIO_InitStructure;
  RCC_AHB1PeriphClockCmd(RCC_AHB1Periph_GPIOB, ENABLE);
  GPIO_InitStructure.GPIO_Pin = GPIO_Pin_8 | GPIO_Pin_9;
  GPIO_InitStructure.GPIO_Mode = GPIO_Mode_OUT;
  GPIO_InitStructure.GPIO_OType = GPIO_OType_PP;
  GPIO_InitStructure.GPIO_Speed = GPIO_Speed_100MHz;
  GPIO_InitStructure.GPIO_PuPd = GPIO_PuPd_UP;
  GPIO_Init(GPIOB, &GPIO_InitStructure);
  IIC_SCL = 1;
  IIC_SDA = 1;
}

void IIC_Start(void) {
  SDA_OUT();
  IIC_SDA = 1;
  IIC_SCL = 1;
  delay_us(4);
  IIC_SDA = 0;  // SDA falls while SCL is high: start
  delay_us(4);
  IIC_SCL = 0;  // hold the bus for the first bit
}

void IIC_Stop(void) {
  SDA_OUT();
  IIC_SCL = 0;
  IIC_SDA = 0;
  delay_us(4);
  IIC_SCL = 1;
  IIC_SDA = 1;  // SDA rises while SCL is high: stop
  delay_us(4);
}

u8 IIC_Wait_Ack(void) {
  u8 ucErrTime = 0;
  SDA_IN();
  // Pin 9 is an input by now, so this only sets the output latch; the pull-up holds the line
  // unless the slave pulls it low.
  IIC_SDA = 1;
  delay_us(1);
  IIC_SCL = 1;
  delay_us(1);
  // The readings follow each other without a pause.
  while (READ_SDA) {
    ucErrTime++;
    if (ucErrTime > 250) {
      IIC_Stop();
      return 1;
    }
  }
  IIC_SCL = 0;
  return 0;
}

void IIC_Ack(void) {
  IIC_SCL = 0;
  SDA_OUT();
  IIC_SDA = 0;
  delay_us(2);
  IIC_SCL = 1;
  delay_us(2);
  IIC_SCL = 0;
}

void IIC_NAck(void) {
  IIC_SCL = 0;
  SDA_OUT();
  IIC_SDA = 1;
  delay_us(2);
  IIC_SCL = 1;
  delay_us(2);
  IIC_SCL = 0;
}

void IIC_Send_Byte(u8 txd) {
  SDA_OUT();
  IIC_SCL = 0;
  for (u8 t = 0; t < 8; t++) {
    // The top bit goes out first and the shift brings up the next: 0xA0 is sent as 1, 0, 1, 0, 0,
    // 0, 0, 0.
    IIC_SDA = (txd & 0x80) >> 7;
    txd = static_cast<u8>(txd << 1);
    delay_us(2);
    IIC_SCL = 1;
    delay_us(2);
    IIC_SCL = 0;
    delay_us(2);
  }
}

u8 IIC_Read_Byte(unsigned char ack) {
  u8 receive = 0;
  SDA_IN();
  for (u8 i = 0; i < 8; i++) {
    IIC_SCL = 0;
    delay_us(2);
    IIC_SCL = 1;
    receive = static_cast<u8>(receive << 1);
    if (READ_SDA) receive++;
    delay_us(1);
  }
  if (!ack)
    IIC_NAck();
  else
    IIC_Ack();
  return receive;
}
