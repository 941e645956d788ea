/*
 * Polls a capacitive touch controller over the software I2C bus and keeps the result in the shared
 * tp_dev. Initialisation must come first: it sets up the bus, resets the controller, writes its
 * settings and checks its identity. The scan, called repeatedly through tp_dev.scan, then reads
 * the point count and positions, and turns a count of zero into a release followed by an idle
 * state.
 */
#include "ft5206.h"

#include <stdio.h>

#include "ctiic.h"
#include "delay.h"
#include "stm32f4xx_gpio.h"
#include "stm32f4xx_rcc.h"
#include "touch.h"

const u16 FT5206_TPX_TBL[5] = {FT_TP1_REG, FT_TP2_REG, FT_TP3_REG, FT_TP4_REG, FT_TP5_REG};

u8 FT5206_WR_Reg(u16 reg, u8* buf, u8 len) {
  u8 ret = 0;
  CT_IIC_Start();
  CT_IIC_Send_Byte(FT_CMD_WR);
  CT_IIC_Wait_Ack();
  CT_IIC_Send_Byte(static_cast<u8>(reg & 0XFF));
  CT_IIC_Wait_Ack();
  for (u8 i = 0; i < len; i++) {
    CT_IIC_Send_Byte(buf[i]);
    ret = CT_IIC_Wait_Ack();
    if (ret) break;
  }
  CT_IIC_Stop();
  return ret;
}

void FT5206_RD_Reg(u16 reg, u8* buf, u8 len) {
  CT_IIC_Start();
  CT_IIC_Send_Byte(FT_CMD_WR);
  CT_IIC_Wait_Ack();
  CT_IIC_Send_Byte(static_cast<u8>(reg & 0XFF));
  CT_IIC_Wait_Ack();
  // A repeated start switches to reading without a stop, after the write has set the register
  // number.
  CT_IIC_Start();
  CT_IIC_Send_Byte(FT_CMD_RD);
  CT_IIC_Wait_Ack();
  for (u8 i = 0; i < len; i++) {
    // The NACK on the last byte ends the controller's output and frees SDA for the stop.
    buf[i] = CT_IIC_Read_Byte(i == (len - 1) ? 0 : 1);
  }
  CT_IIC_Stop();
}

u8 FT5206_Init(void) {
  u8 temp[2];
  GPIO_InitTypeDef GPIO_InitStructure;

  RCC_AHB1PeriphClockCmd(RCC_AHB1Periph_GPIOB | RCC_AHB1Periph_GPIOC, ENABLE);

  GPIO_InitStructure.GPIO_Pin = GPIO_Pin_1;  // FT_INT
  GPIO_InitStructure.GPIO_Mode = GPIO_Mode_IN;
  GPIO_InitStructure.GPIO_Speed = GPIO_Speed_100MHz;
  GPIO_InitStructure.GPIO_OType = GPIO_OType_PP;
  GPIO_InitStructure.GPIO_PuPd = GPIO_PuPd_UP;
  GPIO_Init(GPIOB, &GPIO_InitStructure);

  GPIO_InitStructure.GPIO_Pin = GPIO_Pin_13;  // FT_RST
  GPIO_InitStructure.GPIO_Mode = GPIO_Mode_OUT;
  GPIO_InitStructure.GPIO_OType = GPIO_OType_PP;
  GPIO_InitStructure.GPIO_Speed = GPIO_Speed_100MHz;
  GPIO_InitStructure.GPIO_PuPd = GPIO_PuPd_UP;
  GPIO_Init(GPIOC, &GPIO_InitStructure);

  CT_IIC_Init();
  FT_RST = 0;
  delay_ms(20);
  FT_RST = 1;
  delay_ms(50);

  temp[0] = 0;
  FT5206_WR_Reg(FT_DEVIDE_MODE, temp, 1);  // normal operating mode
  FT5206_WR_Reg(FT_ID_G_MODE, temp, 1);    // polled, not interrupt-triggered
  temp[0] = 22;
  FT5206_WR_Reg(FT_ID_G_THGROUP, temp, 1);  // touch threshold
  temp[0] = 12;
  FT5206_WR_Reg(FT_ID_G_PERIODACTIVE, temp, 1);  // active period

  FT5206_RD_Reg(FT_ID_G_LIB_VERSION, &temp[0], 2);
  if (temp[0] == 0X30 && temp[1] == 0X03) {
    printf("CTP ID:%x\r\n", ((u16)temp[0] << 8) + temp[1]);
    return 0;
  }
  return 1;
}

u8 FT5206_Scan(u8 mode) {
  // Poll counter: every call while points are reported and for ten calls
  // after the last report, then one call in ten.
  static u8 t = 0;
  u8 buf[4];
  u8 i = 0;
  u8 res = 0;
  u8 temp;
  t++;
  if ((t % 10) == 0 || t < 10) {
    FT5206_RD_Reg(FT_REG_NUM_FINGER, &mode, 1);
    // Counts of 6 to 15 are neither a report nor a release, so an unanswered read of 0xFF leaves
    // the state alone.
    if ((mode & 0XF) && ((mode & 0XF) < 6)) {
      // One low bit per point: for 3 points temp is 0xF8, its complement 0x07.
      temp = static_cast<u8>(0XFF << (mode & 0XF));
      tp_dev.sta = static_cast<u8>((~temp) | TP_PRES_DOWN | TP_CATH_PRES);
      for (i = 0; i < CT_MAX_TOUCH; i++) {
        if (tp_dev.sta & (1 << i)) {
          FT5206_RD_Reg(FT5206_TPX_TBL[i], buf, 4);
          tp_dev.x[i] = static_cast<u16>(((u16)(buf[2] & 0X0F) << 8) + buf[3]);
          // Bytes 0x81 0x2C give event 0x80 and y = 0x12C, which is 300.
          tp_dev.y[i] = static_cast<u16>(((u16)(buf[0] & 0X0F) << 8) + buf[1]);
          // Only a contact event carries a position.
          if ((buf[0] & 0XF0) != 0X80) tp_dev.x[i] = tp_dev.y[i] = 0;
        }
      }
      res = 1;
      // A first point at zero takes the release branch below in this same call, though 1 is still
      // returned.
      if (tp_dev.x[0] == 0 && tp_dev.y[0] == 0) mode = 0;
      t = 0;
    }
  }
  if ((mode & 0X1F) == 0) {
    if (tp_dev.sta & TP_PRES_DOWN) {
      tp_dev.sta &= ~(1 << 7);  // first call without touch: mark the release
    } else {
      tp_dev.x[0] = 0xffff;
      tp_dev.y[0] = 0xffff;
      // Clears the five point bits but keeps the capture flag for the caller.
      tp_dev.sta &= 0XE0;
    }
  }
  // Going back to 10 stops the counter wrapping to 0, which would restart polling on every call.
  if (t > 240) t = 10;
  return res;
}
