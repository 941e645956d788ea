// Driver of the FT5206-family capacitive touch controller (an FT5426 on the
// 1024x600 module) on the touch I2C bus: bus address 0x38, 8-bit register
// numbers, up to five points reported directly in screen pixels.
#pragma once
#include "sys.h"

// Reset line (active low, push-pull) and interrupt line (input with pull-up,
// never read).
#define FT_RST PCout(13)
#define FT_INT PBin(1)

#define FT_CMD_WR 0X70
#define FT_CMD_RD 0X71

#define FT_DEVIDE_MODE 0x00
#define FT_REG_NUM_FINGER 0x02
#define FT_TP1_REG 0X03
#define FT_TP2_REG 0X09
#define FT_TP3_REG 0X0F
#define FT_TP4_REG 0X15
#define FT_TP5_REG 0X1B
#define FT_ID_G_LIB_VERSION 0xA1
#define FT_ID_G_MODE 0xA4
#define FT_ID_G_THGROUP 0x80
#define FT_ID_G_PERIODACTIVE 0x88

// First register of points 1 to 5, indexed by point number 0 to 4.
extern const u16 FT5206_TPX_TBL[5];

// Writes `len` bytes from register `reg` (its low byte) on. 0 when every data
// byte was acknowledged; the first refused byte ends the write with 1.
u8 FT5206_WR_Reg(u16 reg, u8* buf, u8 len);
// Reads `len` bytes from register `reg` on; nothing is reported.
void FT5206_RD_Reg(u16 reg, u8* buf, u8 len);
// Pins, reset pulse, configuration; 0 when the controller identified itself
// (library version 0x30 0x03, printed as "CTP ID:3003"), else 1.
u8 FT5206_Init(void);
// The touch scan: the form of tp_dev.scan. `mode` serves as the status byte;
// returns 1 when points were read in this call.
u8 FT5206_Scan(u8 mode);
