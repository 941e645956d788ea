// EEPROM I2C bus: a software I2C master on PB8 (SCL) and PB9 (SDA) that serves
// only the calibration EEPROM.
//
// SCL is a push-pull output and is never read back (no clock stretching).
// SDA is a push-pull output while the master drives it and an input with
// pull-up while the slave does; the direction switches below change only the
// mode field of PB9. Bytes go out and come in most significant bit first.
#pragma once
#include "sys.h"

// SDA direction: read-modify-writes of the GPIOB mode register that change
// only the pin 9 field (00 input, 01 output). The output switch clears the
// field and sets its low bit in one write, so the pin never passes through
// input on the way.
#define SDA_IN()                                                    \
  {                                                                 \
    GPIOB->MODER &= ~(3u << (9 * 2));                               \
  }
#define SDA_OUT()                                                   \
  {                                                                 \
    GPIOB->MODER = (GPIOB->MODER & ~(3u << (9 * 2))) | (1u << (9 * 2)); \
  }

#define IIC_SCL PBout(8)
#define IIC_SDA PBout(9)
#define READ_SDA PBin(9)

// Clock of port B on; PB8 and PB9 push-pull outputs, 100 MHz, pull-up; bus idle.
void IIC_Init(void);
void IIC_Start(void);
// Always a plain stop: SCL and SDA low, SCL high, SDA high.
void IIC_Stop(void);
// Ninth clock of a byte sent. 0 when the slave pulled SDA low (SCL is then
// left low); 1 after 251 high readings, with the bus stopped.
u8 IIC_Wait_Ack(void);
void IIC_Ack(void);
void IIC_NAck(void);
// Eight bits out, no ninth clock: follow it with IIC_Wait_Ack.
void IIC_Send_Byte(u8 txd);
// Eight bits in, then ACK when `ack` is non-zero, NACK when it is 0.
u8 IIC_Read_Byte(unsigned char ack);
