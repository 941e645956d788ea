#include "gt9147.h"

#include <stdio.h>
#include <string.h>

#include "ctiic.h"
#include "delay.h"
#include "stm32f4xx_gpio.h"
#include "stm32f4xx_rcc.h"
#include "touch.h"

const u8 GT9147_CFG_TBL[186] = {
    0x41, 0xE0, 0x01, 0x10, 0x01, 0x05, 0x0F, 0x00, 0x01, 0x08, 0x28, 0x05, 0x50, 0x32, 0x03, 0x05,
    0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x89, 0x28, 0x0A, 0x17, 0x15,
    0x31, 0x0D, 0x00, 0x00, 0x02, 0x9B, 0x03, 0x25, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x32,
    0x00, 0x00, 0x00, 0x0F, 0x94, 0x94, 0xC5, 0x02, 0x07, 0x00, 0x00, 0x04, 0x8D, 0x13, 0x00, 0x5C,
    0x1E, 0x00, 0x3C, 0x30, 0x00, 0x29, 0x4C, 0x00, 0x1E, 0x78, 0x00, 0x1E, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x08, 0x0A, 0x0C, 0x0E, 0x10, 0x12, 0x14, 0x16, 0x18, 0x1A, 0x00, 0x00, 0x00, 0x00, 0x1F, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x02,
    0x04, 0x05, 0x06, 0x08, 0x0A, 0x0C, 0x0E, 0x1D, 0x1E, 0x1F, 0x20, 0x22, 0x24, 0x28, 0x29, 0xFF,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x30, 0x01,
};

const u16 GT9147_TPX_TBL[5] = {GT_TP1_REG, GT_TP2_REG, GT_TP3_REG, GT_TP4_REG, GT_TP5_REG};

u8 GT9147_WR_Reg(u16 reg, u8* buf, u8 len) {
  u8 ret = 0;
  CT_IIC_Start();
  CT_IIC_Send_Byte(GT_CMD_WR);
  CT_IIC_Wait_Ack();
  CT_IIC_Send_Byte(static_cast<u8>(reg >> 8));
  CT_IIC_Wait_Ack();
  CT_IIC_Send_Byte(static_cast<u8>(reg & 0XFF));
  CT_IIC_Wait_Ack();
  for (u8 i = 0; i < len; i++) {
    CT_IIC_Send_Byte(buf[i]);
    ret = CT_IIC_Wait_Ack();
    if (ret) break;  // the refused byte ends the write
  }
  CT_IIC_Stop();
  return ret;
}

void GT9147_RD_Reg(u16 reg, u8* buf, u8 len) {
  CT_IIC_Start();
  CT_IIC_Send_Byte(GT_CMD_WR);
  CT_IIC_Wait_Ack();
  CT_IIC_Send_Byte(static_cast<u8>(reg >> 8));
  CT_IIC_Wait_Ack();
  CT_IIC_Send_Byte(static_cast<u8>(reg & 0XFF));
  CT_IIC_Wait_Ack();
  CT_IIC_Start();
  CT_IIC_Send_Byte(GT_CMD_RD);
  CT_IIC_Wait_Ack();
  for (u8 i = 0; i < len; i++) {
    buf[i] = CT_IIC_Read_Byte(i == (len - 1) ? 0 : 1);  // NACK after the last
  }
  CT_IIC_Stop();
}

u8 GT9147_Send_Cfg(u8 mode) {
  (void)mode;
  u8 buf[1];
  buf[0] = 0;
  for (u8 i = 0; i < sizeof(GT9147_CFG_TBL) - 2; i++) buf[0] = static_cast<u8>(buf[0] + GT9147_CFG_TBL[i]);
  buf[0] = static_cast<u8>((~buf[0]) + 1);  // two's complement of the sum
  printf("checksum:0x%x\r\n", buf[0]);
  // The table goes out whole, its own checksum and the "new configuration"
  // flag (byte 185) included.
  GT9147_WR_Reg(GT_CFGS_REG, const_cast<u8*>(GT9147_CFG_TBL), sizeof(GT9147_CFG_TBL));
  return 0;
}

u8 GT9147_Init(void) {
  u8 temp[5];
  GPIO_InitTypeDef GPIO_InitStructure;

  RCC_AHB1PeriphClockCmd(RCC_AHB1Periph_GPIOB | RCC_AHB1Periph_GPIOC, ENABLE);

  GPIO_InitStructure.GPIO_Pin = GPIO_Pin_1;  // GT_INT
  GPIO_InitStructure.GPIO_Mode = GPIO_Mode_IN;
  GPIO_InitStructure.GPIO_OType = GPIO_OType_PP;
  GPIO_InitStructure.GPIO_Speed = GPIO_Speed_100MHz;
  GPIO_InitStructure.GPIO_PuPd = GPIO_PuPd_UP;
  GPIO_Init(GPIOB, &GPIO_InitStructure);

  GPIO_InitStructure.GPIO_Pin = GPIO_Pin_13;  // GT_RST
  GPIO_InitStructure.GPIO_Mode = GPIO_Mode_OUT;
  GPIO_InitStructure.GPIO_OType = GPIO_OType_PP;
  GPIO_InitStructure.GPIO_Speed = GPIO_Speed_100MHz;
  GPIO_InitStructure.GPIO_PuPd = GPIO_PuPd_UP;
  GPIO_Init(GPIOC, &GPIO_InitStructure);

  CT_IIC_Init();
  GT_RST = 0;
  delay_ms(10);
  GT_RST = 1;
  delay_ms(10);

  // The interrupt line loses its pull-up from here on; nothing reads it.
  GPIO_InitStructure.GPIO_Pin = GPIO_Pin_1;
  GPIO_InitStructure.GPIO_Mode = GPIO_Mode_IN;
  GPIO_InitStructure.GPIO_OType = GPIO_OType_PP;
  GPIO_InitStructure.GPIO_Speed = GPIO_Speed_100MHz;
  GPIO_InitStructure.GPIO_PuPd = GPIO_PuPd_NOPULL;
  GPIO_Init(GPIOB, &GPIO_InitStructure);
  delay_ms(100);

  GT9147_RD_Reg(GT_PID_REG, temp, 4);
  temp[4] = 0;
  printf("CTP ID:%s\r\n", reinterpret_cast<char*>(temp));
  if (strcmp(reinterpret_cast<char*>(temp), "9147") != 0) return 1;
  temp[0] = 0X02;
  GT9147_WR_Reg(GT_CTRL_REG, temp, 1);
  GT9147_RD_Reg(GT_CFGS_REG, temp, 1);
  printf("Default Ver:0x%x\r\n", temp[0]);
  delay_ms(10);
  temp[0] = 0X00;
  GT9147_WR_Reg(GT_CTRL_REG, temp, 1);
  return 0;
}

u8 GT9147_Scan(u8 mode) {
  // Poll counter: every call while points are reported and for ten calls
  // after the last report, then one call in ten.
  static u8 t = 0;
  u8 buf[4];
  u8 i = 0;
  u8 res = 0;
  u8 temp;
  u8 tempsta;
  t++;
  if ((t % 10) == 0 || t < 10) {
    GT9147_RD_Reg(GT_GSTID_REG, &mode, 1);
    if ((mode & 0X80) && ((mode & 0XF) < 6)) {
      temp = 0;
      GT9147_WR_Reg(GT_GSTID_REG, &temp, 1);  // take the report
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
          GT9147_RD_Reg(GT9147_TPX_TBL[i], buf, 4);
          tp_dev.x[i] = static_cast<u16>(((u16)buf[1] << 8) + buf[0]);
          tp_dev.y[i] = static_cast<u16>(((u16)buf[3] << 8) + buf[2]);
          printf("x[%d]:%d,y[%d]:%d\r\n", i, tp_dev.x[i], i, tp_dev.y[i]);
        }
      }
      res = 1;
      if (tp_dev.x[0] > 480 || tp_dev.y[0] > 272) {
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
