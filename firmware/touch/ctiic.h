// Touch I2C bus: a software I2C master on PB0 (SCL) and PF11 (SDA), shared by
// the capacitive touch drivers. It offers the bus primitives only; register
// framing belongs to the drivers.
//
// SCL is a push-pull output and is never read back (no clock stretching).
// SDA is a push-pull output while the master drives it and an input with
// pull-up while a slave does; the direction switches below change only the
// mode field of PF11. Bytes go out and come in most significant bit first.
// The same two wires are the clock and data input of a resistive panel's
// converter: whichever start-up runs last owns them.
#pragma once
#include "sys.h"

// SDA direction: read-modify-writes of the GPIOF mode register that change
// only the pin 11 field (00 input, 01 output). The output switch clears the
// field and sets its low bit in one write, so the pin never passes through
// input on the way.
#define CT_SDA_IN()                                                   \
  {                                                                   \
    GPIOF->MODER &= ~(3u << (11 * 2));                                \
  }
#define CT_SDA_OUT()                                                  \
  {                                                                   \
    GPIOF->MODER = (GPIOF->MODER & ~(3u << (11 * 2))) | (1u << (11 * 2)); \
  }

#define CT_IIC_SCL PBout(0)
#define CT_IIC_SDA PFout(11)
#define CT_READ_SDA PFin(11)

// The unit of every clock phase: 2 us.
void CT_Delay(void);
// Clocks of ports B and F on; PB0 and PF11 push-pull outputs with pull-up.
// The line levels stay as the output register holds them.
void CT_IIC_Init(void);
void CT_IIC_Start(void);
// SDA to output at its latch, SCL high, then SDA low and high again. With the
// latch high on entry the wire shows a start right before the stop.
void CT_IIC_Stop(void);
// Ninth clock of a byte sent. 0 as soon as SDA reads low (SCL is then left
// low); 1 after 251 high readings 2 us apart, with the bus stopped.
u8 CT_IIC_Wait_Ack(void);
void CT_IIC_Ack(void);
void CT_IIC_NAck(void);
// Eight bits out, no ninth clock: follow it with CT_IIC_Wait_Ack.
void CT_IIC_Send_Byte(u8 txd);
// Eight bits in, each sampled right after SCL rises, then ACK when `ack` is
// non-zero, NACK when it is 0.
u8 CT_IIC_Read_Byte(unsigned char ack);
