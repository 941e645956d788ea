// Driver of the KP4406 capacitive touch controller for 1024x600 panels, on the
// touch I2C bus: bus address 0x14, 16-bit register numbers sent high byte
// first, up to five points reported directly in screen pixels. Polled: the
// interrupt line is set up but never read.
//
// An object module of its own. It takes from the image it is linked into the
// touch record tp_dev, the touch I2C bus (CT_IIC_*), delay_ms, printf and the
// peripheral library's GPIO_Init and RCC_AHB1PeriphClockCmd. An image that
// carries a KP4406 calls KP4406_Init once, after the delays and the console
// are set up, and KP4406_Scan in its touch loop (directly, or installed in
// tp_dev.scan).
#pragma once
#include "sys.h"

#define KP4406_RST PCout(13)
#define KP4406_INT PBin(1)

#define KP4406_CMD_WR 0X28
#define KP4406_CMD_RD 0X29

#define KP4406_CTRL_REG 0X8040   // control register (not used by this driver)
#define KP4406_CFGS_REG 0X8047   // configuration block, first byte the version
#define KP4406_CHECK_REG 0X80FF  // configuration checksum (block byte 184)
#define KP4406_PID_REG 0X8140    // product identifier, four ASCII characters
#define KP4406_GSTID_REG 0X814E  // bit 7 report ready, bits 3:0 point count
#define KP4406_TP1_REG 0X8150
#define KP4406_TP2_REG 0X8158
#define KP4406_TP3_REG 0X8160
#define KP4406_TP4_REG 0X8168
#define KP4406_TP5_REG 0X8170

// Configuration for the 1024x600 panel: version 0x42, 1024 x 600, ten points;
// byte 184 the checksum (0x26), byte 185 0x01.
extern const u8 KP4406_CFG_TBL[186];
// First register (x low byte) of points 1 to 5, indexed by point number.
extern const u16 KP4406_TPX_TBL[5];

// Writes `len` bytes from register `reg` on. 0 when every data byte was
// acknowledged; the first refused byte ends the write with 1.
u8 KP4406_WR_Reg(u16 reg, u8* buf, u8 len);
// Reads `len` bytes from register `reg` on; nothing is reported.
void KP4406_RD_Reg(u16 reg, u8* buf, u8 len);
// Writes the whole table from KP4406_CFGS_REG on in one transaction; always
// 0. `mode` has no effect.
u8 KP4406_Send_Cfg(u8 mode);
// Pins, reset pulse, identity and version lines; downloads the table when the
// controller's configuration version is below 0x43; prints the checksum the
// controller then holds. Always 0.
u8 KP4406_Init(void);
// The touch scan (the form of tp_dev.scan). `mode` serves as the status byte;
// returns 1 when points were read in this call.
u8 KP4406_Scan(u8 mode);
