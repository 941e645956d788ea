#include "kp4406.h"

#include <stdio.h>

#include "ctiic.h"
#include "delay.h"
#include "stm32f4xx_gpio.h"
#include "stm32f4xx_rcc.h"
#include "touch.h"

const u8 KP4406_CFG_TBL[186] = {
    0x42, 0x00, 0x04, 0x58, 0x02, 0x0A, 0x3D, 0x20, 0x01, 0x0A, 0x28, 0x0F, 0x6E, 0x5A, 0x03, 0x05,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0x1A, 0x1E, 0x14, 0x8F, 0x2F, 0xAA, 0x26, 0x24,
    0x0C, 0x08, 0x00, 0x00, 0x00, 0x81, 0x03, 0x2D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x1A, 0x3C, 0x94, 0xC5, 0x02, 0x07, 0x00, 0x00, 0x04, 0x9E, 0x1C, 0x00, 0x89,
    0x21, 0x00, 0x77, 0x27, 0x00, 0x68, 0x2E, 0x00, 0x5B, 0x37, 0x00, 0x5B, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x19, 0x18, 0x17, 0x16, 0x15, 0x14, 0x11, 0x10, 0x0F, 0x0E, 0x0D, 0x0C, 0x09, 0x08, 0x07, 0x06,
    0x05, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02,
    0x04, 0x06, 0x07, 0x08, 0x0A, 0x0C, 0x0D, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x19, 0x1B, 0x1C,
    0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0xFF, 0xFF, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x26, 0x01,
};

const u16 KP4406_TPX_TBL[5] = {KP4406_TP1_REG, KP4406_TP2_REG, KP4406_TP3_REG, KP4406_TP4_REG, KP4406_TP5_REG};

u8 KP4406_WR_Reg(u16 reg, u8* buf, u8 len) {
  u8 ret = 0;
  CT_IIC_Start();
  CT_IIC_Send_Byte(KP4406_CMD_WR);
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

void KP4406_RD_Reg(u16 reg, u8* buf, u8 len) {
  CT_IIC_Start();
  CT_IIC_Send_Byte(KP4406_CMD_WR);
  CT_IIC_Wait_Ack();
  CT_IIC_Send_Byte(static_cast<u8>(reg >> 8));
  CT_IIC_Wait_Ack();
  CT_IIC_Send_Byte(static_cast<u8>(reg & 0XFF));
  CT_IIC_Wait_Ack();
  CT_IIC_Start();
  CT_IIC_Send_Byte(KP4406_CMD_RD);
  CT_IIC_Wait_Ack();
  for (u8 i = 0; i < len; i++) {
    buf[i] = CT_IIC_Read_Byte(i == (len - 1) ? 0 : 1);  // NACK after the last
  }
  CT_IIC_Stop();
}

u8 KP4406_Send_Cfg(u8 mode) {
  (void)mode;
  // The table goes out whole, its own checksum and the "new configuration"
  // flag (byte 185) included.
  KP4406_WR_Reg(KP4406_CFGS_REG, const_cast<u8*>(KP4406_CFG_TBL), sizeof(KP4406_CFG_TBL));
  return 0;
}

u8 KP4406_Init(void) {
  u8 temp[5];
  GPIO_InitTypeDef GPIO_InitStructure;

  RCC_AHB1PeriphClockCmd(RCC_AHB1Periph_GPIOB | RCC_AHB1Periph_GPIOC, ENABLE);

  GPIO_InitStructure.GPIO_Pin = GPIO_Pin_1;  // KP4406_INT
  GPIO_InitStructure.GPIO_Mode = GPIO_Mode_IN;
  GPIO_InitStructure.GPIO_OType = GPIO_OType_PP;
  GPIO_InitStructure.GPIO_Speed = GPIO_Speed_100MHz;
  GPIO_InitStructure.GPIO_PuPd = GPIO_PuPd_UP;
  GPIO_Init(GPIOB, &GPIO_InitStructure);

  GPIO_InitStructure.GPIO_Pin = GPIO_Pin_13;  // KP4406_RST
  GPIO_InitStructure.GPIO_Mode = GPIO_Mode_OUT;
  GPIO_InitStructure.GPIO_OType = GPIO_OType_PP;
  GPIO_InitStructure.GPIO_Speed = GPIO_Speed_100MHz;
  GPIO_InitStructure.GPIO_PuPd = GPIO_PuPd_UP;
  GPIO_Init(GPIOC, &GPIO_InitStructure);

  CT_IIC_Init();
  KP4406_RST = 0;
  delay_ms(10);
  KP4406_RST = 1;
  delay_ms(10);

  // The interrupt line loses its pull-up from here on; nothing reads it.
  GPIO_InitStructure.GPIO_Pin = GPIO_Pin_1;
  GPIO_InitStructure.GPIO_Mode = GPIO_Mode_IN;
  GPIO_InitStructure.GPIO_OType = GPIO_OType_PP;
  GPIO_InitStructure.GPIO_Speed = GPIO_Speed_100MHz;
  GPIO_InitStructure.GPIO_PuPd = GPIO_PuPd_NOPULL;
  GPIO_Init(GPIOB, &GPIO_InitStructure);
  delay_ms(100);

  KP4406_RD_Reg(KP4406_PID_REG, temp, 4);
  temp[4] = 0;
  printf("CTP ID:GT%s\r\n", reinterpret_cast<char*>(temp));
  KP4406_RD_Reg(KP4406_CFGS_REG, temp, 1);
  // "Firmware version" in GBK.
  printf("\xB9\xCC\xBC\xFE\xB0\xE6\xB1\xBE:0x%x\r\n", temp[0]);
  if (temp[0] < 0X43) KP4406_Send_Cfg(1);  // below 0x43: replaced by this table
  KP4406_RD_Reg(KP4406_CHECK_REG, temp, 1);
  printf("Config_Chksum:0x%x\r\n\r\n", temp[0]);
  return 0;
}

u8 KP4406_Scan(u8 mode) {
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
    KP4406_RD_Reg(KP4406_GSTID_REG, &mode, 1);
    if ((mode & 0X80) && ((mode & 0XF) < 6)) {
      temp = 0;
      KP4406_WR_Reg(KP4406_GSTID_REG, &temp, 1);  // take the report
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
          KP4406_RD_Reg(KP4406_TPX_TBL[i], buf, 4);
          tp_dev.x[i] = static_cast<u16>(((u16)buf[1] << 8) + buf[0]);
          tp_dev.y[i] = static_cast<u16>(((u16)buf[3] << 8) + buf[2]);
          printf("x[%d]:%d,y[%d]:%d\r\n", i, tp_dev.x[i], i, tp_dev.y[i]);
        }
      }
      res = 1;
      if (tp_dev.x[0] > 1024 || tp_dev.y[0] > 600) {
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
