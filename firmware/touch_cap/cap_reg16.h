// What the GT9147 and KP4406 drivers share. Both controllers sit at bus
// address 0x14 on the touch I2C bus, take 16-bit register numbers high byte
// first, hold a 186-byte configuration block, report up to five points as
// little-endian 16-bit screen pixels behind a status register with a ready
// bit, and hang on the same reset (PC13) and interrupt (PB1) lines. They
// differ only in the constants of a Controller record; each driver keeps its
// own named functions as one-line callers of the code below.
//
// Everything here has internal linkage (unnamed namespace): each driver module
// compiles its own copy, so a module defines nothing beyond its driver's own
// names and takes from an image nothing the driver did not take before.
#pragma once
#include <stdio.h>

#include "ctiic.h"
#include "delay.h"
#include "stm32f4xx_gpio.h"
#include "stm32f4xx_rcc.h"
#include "sys.h"
#include "touch.h"

namespace cap_reg16 {
namespace {

struct Controller {
  u8 cmd_wr;              // address byte, write
  u8 cmd_rd;              // address byte, read
  u16 config_reg;         // first register of the configuration block
  const u8* config;       // the block sent by send_config
  u8 config_len;
  u16 status_reg;         // bit 7 report ready, bits 3:0 point count
  const u16* point_regs;  // first register of points 1 to CT_MAX_TOUCH
  u16 x_max;              // largest point 0 the scan keeps
  u16 y_max;
};

// Address byte, register high byte, register low byte, each with an
// acknowledge wait whose result is not used.
inline void send_reg(const Controller& c, u16 reg) {
  CT_IIC_Send_Byte(c.cmd_wr);
  CT_IIC_Wait_Ack();
  CT_IIC_Send_Byte(static_cast<u8>(reg >> 8));
  CT_IIC_Wait_Ack();
  CT_IIC_Send_Byte(static_cast<u8>(reg & 0XFF));
  CT_IIC_Wait_Ack();
}

// Writes `len` bytes from register `reg` on in one transaction. 0 when every
// data byte was acknowledged; the first refused byte ends the write with 1.
inline u8 write_reg(const Controller& c, u16 reg, const u8* buf, u8 len) {
  u8 ret = 0;
  CT_IIC_Start();
  send_reg(c, reg);
  for (u8 i = 0; i < len; i++) {
    CT_IIC_Send_Byte(buf[i]);
    ret = CT_IIC_Wait_Ack();
    if (ret) break;  // the refused byte ends the write
  }
  CT_IIC_Stop();
  return ret;
}

// Reads `len` bytes from register `reg` on: register number, repeated start,
// then the bytes with ACK after each but the last. Nothing is reported.
inline void read_reg(const Controller& c, u16 reg, u8* buf, u8 len) {
  CT_IIC_Start();
  send_reg(c, reg);
  CT_IIC_Start();
  CT_IIC_Send_Byte(c.cmd_rd);
  CT_IIC_Wait_Ack();
  for (u8 i = 0; i < len; i++) {
    buf[i] = CT_IIC_Read_Byte(i == (len - 1) ? 0 : 1);  // NACK after the last
  }
  CT_IIC_Stop();
}

// The block goes out whole in one transaction, its own checksum and the "new
// configuration" flag (its last byte) included; the write result is ignored.
inline u8 send_config(const Controller& c) {
  write_reg(c, c.config_reg, c.config, c.config_len);
  return 0;
}

// Pins and reset pulse: clocks of ports B and C, PB1 (interrupt) an input with
// pull-up, PC13 (`reset`) a push-pull output, the touch bus, reset low for
// 10 ms and 10 ms to recover, then PB1 without pull and 100 ms for the
// controller to come up.
inline void start_up(const BitBandWord& reset) {
  GPIO_InitTypeDef GPIO_InitStructure;

  RCC_AHB1PeriphClockCmd(RCC_AHB1Periph_GPIOB | RCC_AHB1Periph_GPIOC, ENABLE);

  GPIO_InitStructure.GPIO_Pin = GPIO_Pin_1;  // interrupt line
  GPIO_InitStructure.GPIO_Mode = GPIO_Mode_IN;
  GPIO_InitStructure.GPIO_OType = GPIO_OType_PP;
  GPIO_InitStructure.GPIO_Speed = GPIO_Speed_100MHz;
  GPIO_InitStructure.GPIO_PuPd = GPIO_PuPd_UP;
  GPIO_Init(GPIOB, &GPIO_InitStructure);

  GPIO_InitStructure.GPIO_Pin = GPIO_Pin_13;  // reset line
  GPIO_InitStructure.GPIO_Mode = GPIO_Mode_OUT;
  GPIO_InitStructure.GPIO_OType = GPIO_OType_PP;
  GPIO_InitStructure.GPIO_Speed = GPIO_Speed_100MHz;
  GPIO_InitStructure.GPIO_PuPd = GPIO_PuPd_UP;
  GPIO_Init(GPIOC, &GPIO_InitStructure);

  CT_IIC_Init();
  reset = 0;
  delay_ms(10);
  reset = 1;
  delay_ms(10);

  // The interrupt line loses its pull-up from here on; nothing reads it.
  GPIO_InitStructure.GPIO_Pin = GPIO_Pin_1;
  GPIO_InitStructure.GPIO_Mode = GPIO_Mode_IN;
  GPIO_InitStructure.GPIO_OType = GPIO_OType_PP;
  GPIO_InitStructure.GPIO_Speed = GPIO_Speed_100MHz;
  GPIO_InitStructure.GPIO_PuPd = GPIO_PuPd_NOPULL;
  GPIO_Init(GPIOB, &GPIO_InitStructure);
  delay_ms(100);
}

// One touch scan. `t` is the calling driver's own poll counter: every call
// while points are reported and for ten calls after the last report, then one
// call in ten. `mode` serves as the status byte; returns 1 when points were
// read in this call.
inline u8 scan(const Controller& c, u8& t, u8 mode) {
  u8 buf[4];
  u8 i = 0;
  u8 res = 0;
  u8 temp;
  u8 tempsta;
  t++;
  if ((t % 10) == 0 || t < 10) {
    read_reg(c, c.status_reg, &mode, 1);
    if ((mode & 0X80) && ((mode & 0XF) < 6)) {
      temp = 0;
      write_reg(c, c.status_reg, &temp, 1);  // take the report
    }
    if ((mode & 0XF) && ((mode & 0XF) < 6)) {
      temp = static_cast<u8>(0XFF << (mode & 0XF));
      tempsta = tp_dev.sta;
      tp_dev.sta = static_cast<u8>((~temp) | TP_PRES_DOWN | TP_CATH_PRES);
      // Keep point 0 so that a single point beyond the panel can be dropped.
      tp_dev.x[4] = tp_dev.x[0];
      tp_dev.y[4] = tp_dev.y[0];
      for (i = 0; i < CT_MAX_TOUCH; i++) {
        if (tp_dev.sta & (1 << i)) {
          read_reg(c, c.point_regs[i], buf, 4);
          tp_dev.x[i] = static_cast<u16>(((u16)buf[1] << 8) + buf[0]);
          tp_dev.y[i] = static_cast<u16>(((u16)buf[3] << 8) + buf[2]);
          printf("x[%d]:%d,y[%d]:%d\r\n", i, tp_dev.x[i], i, tp_dev.y[i]);
        }
      }
      res = 1;
      if (tp_dev.x[0] > c.x_max || tp_dev.y[0] > c.y_max) {
        if ((mode & 0XF) > 1) {
          // Point 0 off the panel: take point 1 in its place.
          tp_dev.x[0] = tp_dev.x[1];
          tp_dev.y[0] = tp_dev.y[1];
          t = 0;
        } else {
          // A single point off the panel: drop the report and treat it as a
          // ready report without points.
          tp_dev.x[0] = tp_dev.x[4];
          tp_dev.y[0] = tp_dev.y[4];
          mode = 0X80;
          tp_dev.sta = tempsta;
        }
      } else {
        t = 0;
      }
    }
  }
  if ((mode & 0X8F) == 0X80) {  // a ready report without points
    if (tp_dev.sta & TP_PRES_DOWN) {
      tp_dev.sta &= ~(1 << 7);  // first report without touch: mark the release
    } else {
      tp_dev.x[0] = 0xffff;
      tp_dev.y[0] = 0xffff;
      tp_dev.sta &= 0XE0;
    }
  }
  if (t > 240) t = 10;
  return res;
}

}  // namespace
}  // namespace cap_reg16
