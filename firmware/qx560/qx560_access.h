// Register access of the display controller: register write and read, the
// read-modify-write of a field, multi-byte values lowest register first, and
// the status waits. Every setter of the register layer is built from these.
#pragma once
#include "hostbus.h"

#define cSetb0 0x01
#define cSetb1 0x02
#define cSetb2 0x04
#define cSetb3 0x08
#define cSetb4 0x10
#define cSetb5 0x20
#define cSetb6 0x40
#define cSetb7 0x80

#define cClrb0 0xfe
#define cClrb1 0xfd
#define cClrb2 0xfb
#define cClrb3 0xf7
#define cClrb4 0xef
#define cClrb5 0xdf
#define cClrb6 0xbf
#define cClrb7 0x7f

// Status register bits.
#define QX560_STATUS_WR_FIFO_FULL 0x80
#define QX560_STATUS_WR_FIFO_EMPTY 0x40
#define QX560_STATUS_RD_FIFO_FULL 0x20
#define QX560_STATUS_RD_FIFO_EMPTY 0x10
#define QX560_STATUS_CORE_BUSY 0x08
#define QX560_STATUS_SDRAM_READY 0x04
#define QX560_STATUS_NOT_NORMAL 0x02
#define QX560_STATUS_INTERRUPT 0x01

// A status wait gives up after this many polls (well over half a second of
// bus reads on the board), so a healthy controller never reaches it.
#define QX560_WAIT_POLL_LIMIT 1200000u

void LCD_RegisterWrite(unsigned char Cmd, unsigned char Data);
unsigned char LCD_RegisterRead(unsigned char Cmd);

// Read-modify-write: one command write, one data read, one data write of
// (old AND clear_mask) OR set_mask. `clear_mask` holds 0 where bits are cleared.
void QX560_RegisterModify(u8 reg, u8 clear_mask, u8 set_mask);
// Multi-byte values, one register write per byte, lowest register first.
void QX560_RegisterWrite16(u8 first_reg, u16 value);
void QX560_RegisterWrite32(u8 first_reg, u32 value);
void QX560_RegisterWriteXY(u8 first_reg, u16 x, u16 y);

// The same read-modify-write with the bits to clear given as ones, the way
// the register tables list them: writes (old AND NOT clear_bits) OR set_bits.
inline void QX560_RegisterUpdate(u8 reg, u8 clear_bits, u8 set_bits) {
  QX560_RegisterModify(reg, static_cast<u8>(~clear_bits), set_bits);
}

// A colour in three consecutive registers (red, green, blue), one register
// write each, red first. The packed forms put each component in the high bits
// of its byte and leave the neighbouring bits of the packed value below it.
void QX560_RegisterWriteRGB(u8 first_reg, u8 red, u8 green, u8 blue);
void QX560_RegisterWriteColor256(u8 first_reg, u8 rgb332);   // c, c << 3, c << 6
void QX560_RegisterWriteColor65k(u8 first_reg, u16 rgb565);  // c >> 8, c >> 3, c << 3
void QX560_RegisterWriteColor16M(u8 first_reg, u32 rgb888);  // bits 23:16, 15:8, 7:0

// Polls the selected register by data reads alone (no command write) until
// (value & mask) != 0 equals `until_set`, giving up after
// QX560_WAIT_POLL_LIMIT reads. The caller has selected the register.
void QX560_WaitSelectedRegister(u8 mask, bool until_set, const char* name);

// Polls the status register until (status & mask) != 0 equals `until_set`,
// giving up after QX560_WAIT_POLL_LIMIT polls. The first wait that gives up
// (this or a register poll) says so on the console with the byte it saw.
void QX560_WaitStatus(u8 mask, bool until_set, const char* name);

void Check_Mem_WR_FIFO_not_Full(void);
void Check_Mem_WR_FIFO_Empty(void);
void Check_Mem_RD_FIFO_not_Full(void);
void Check_Mem_RD_FIFO_not_Empty(void);
void Check_2D_Busy(void);
void Check_Busy_Draw(void);
void Check_SDRAM_Ready(void);
void Check_Power_is_Normal(void);
void Check_Power_is_Saving(void);
void Check_NO_Interrupt(void);
void Check_Interrupt_Occur(void);
unsigned char Power_Saving_Status(void);
