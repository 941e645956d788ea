// Driver of the GT9147 capacitive touch controller of the 480x272 module, on
// the touch I2C bus: bus address 0x14, 16-bit register numbers sent high byte
// first, up to five points reported directly in screen pixels. Polled: the
// interrupt line is set up but never read.
#pragma once
#include "sys.h"

// Reset line (active low, push-pull) and interrupt line (never read).
#define GT_RST PCout(13)
#define GT_INT PBin(1)

#define GT_CMD_WR 0X28
#define GT_CMD_RD 0X29

#define GT_CTRL_REG 0X8040   // control: 0x02 then 0x00 at start-up
#define GT_CFGS_REG 0X8047   // configuration block, first byte the version
#define GT_CHECK_REG 0X80FF  // configuration checksum (block byte 184)
#define GT_PID_REG 0X8140    // product identifier, four ASCII characters
#define GT_GSTID_REG 0X814E  // bit 7 report ready, bits 3:0 point count
#define GT_TP1_REG 0X8150
#define GT_TP2_REG 0X8158
#define GT_TP3_REG 0X8160
#define GT_TP4_REG 0X8168
#define GT_TP5_REG 0X8170

// Configuration for the 480x272 panel: version 0x41, 480 x 272, five points;
// byte 184 the checksum (0x30), byte 185 0x01.
extern const u8 GT9147_CFG_TBL[186];
// First register (x low byte) of points 1 to 5, indexed by point number.
extern const u16 GT9147_TPX_TBL[5];

// Writes `len` bytes from register `reg` on. 0 when every data byte was
// acknowledged; the first refused byte ends the write with 1.
u8 GT9147_WR_Reg(u16 reg, u8* buf, u8 len);
// Reads `len` bytes from register `reg` on; nothing is reported.
void GT9147_RD_Reg(u16 reg, u8* buf, u8 len);
// Prints the table's checksum and writes the whole table in one transaction;
// always 0. `mode` has no effect.
u8 GT9147_Send_Cfg(u8 mode);
// Pins, reset pulse, identification. 0 when the controller reports "9147"
// (then "Default Ver" is printed), else 1 with nothing written to it.
u8 GT9147_Init(void);
// The touch scan (the form of tp_dev.scan). `mode` serves as the status byte;
// returns 1 when points were read in this call.
u8 GT9147_Scan(u8 mode);
