/*
 * Turns register numbers and values into command and data cycles on the host bus, and supplies the
 * bounded waits used by the rest of the register layer. A command write selects a register and the
 * data cycles that follow act on it, so an access is a pair that must stay together. Wide values
 * and colours are split into single-register writes, while the status waits read the status byte
 * and leave the selected register out of it.
 */
#include "qx560_access.h"

#include <stdio.h>

void LCD_RegisterWrite(unsigned char Cmd, unsigned char Data) {
  LCD_CmdWrite(Cmd);
  LCD_DataWrite(Data);
}

unsigned char LCD_RegisterRead(unsigned char Cmd) {
  LCD_CmdWrite(Cmd);
  return static_cast<unsigned char>(LCD_DataRead() & 0xFF);
}

// The register is selected once and serves both the read and the write, so no other register
// access may come between them, or the data would land elsewhere. Clearing comes before setting,
// so a bit named in both steps ends as 1: old 0xC6 with clear_mask 0x7F and set_mask 0x40 gives
// 0x46.
void QX560_RegisterModify(u8 reg, u8 clear_mask, u8 set_mask) {
  LCD_CmdWrite(reg);
  u8 temp = static_cast<u8>(LCD_DataRead() & 0xFF);
  temp &= clear_mask;
  temp |= set_mask;
  LCD_DataWrite(temp);
}

void QX560_RegisterWrite16(u8 first_reg, u16 value) {
  LCD_RegisterWrite(first_reg, static_cast<u8>(value));
  LCD_RegisterWrite(static_cast<u8>(first_reg + 1), static_cast<u8>(value >> 8));
}

// Byte i is the value shifted right by 8 * i: 0x12345678 at 0x50 puts 0x78 in 0x50, 0x56 in 0x51,
// 0x34 in 0x52 and 0x12 in 0x53.
void QX560_RegisterWrite32(u8 first_reg, u32 value) {
  for (u8 i = 0; i < 4; i++) LCD_RegisterWrite(static_cast<u8>(first_reg + i), static_cast<u8>(value >> (8 * i)));
}

void QX560_RegisterWriteXY(u8 first_reg, u16 x, u16 y) {
  QX560_RegisterWrite16(first_reg, x);
  QX560_RegisterWrite16(static_cast<u8>(first_reg + 2), y);
}

void QX560_RegisterWriteRGB(u8 first_reg, u8 red, u8 green, u8 blue) {
  LCD_RegisterWrite(first_reg, red);
  LCD_RegisterWrite(static_cast<u8>(first_reg + 1), green);
  LCD_RegisterWrite(static_cast<u8>(first_reg + 2), blue);
}

// The casts drop what is shifted past bit 7: 0xE4 (red 7, green 1, blue 0) becomes 0xE4, 0x20,
// 0x00.
void QX560_RegisterWriteColor256(u8 first_reg, u8 rgb332) {
  QX560_RegisterWriteRGB(first_reg, rgb332, static_cast<u8>(rgb332 << 3), static_cast<u8>(rgb332 << 6));
}

// Magenta 0xF81F becomes 0xF8, 0x03, 0xF8; the 0x03 in green is the top two blue bits, lying below
// the six green ones.
void QX560_RegisterWriteColor65k(u8 first_reg, u16 rgb565) {
  QX560_RegisterWriteRGB(first_reg, static_cast<u8>(rgb565 >> 8), static_cast<u8>(rgb565 >> 3),
                         static_cast<u8>(rgb565 << 3));
}

void QX560_RegisterWriteColor16M(u8 first_reg, u32 rgb888) {
  QX560_RegisterWriteRGB(first_reg, static_cast<u8>(rgb888 >> 16), static_cast<u8>(rgb888 >> 8),
                         static_cast<u8>(rgb888));
}

// The first wait of any kind that gives up is reported; later ones are not,
// so a controller that has stopped answering does not flood the console.
static void report_gave_up(const char* name, const char* what, u8 value) {
  static bool reported = false;
  if (reported) return;
  reported = true;
  printf("%s: controller %s stuck at 0x%X, gave up\r\n", name, what, value);
}

// Returns the same way whether the condition was met or the limit ran out, so the caller carries
// on in both cases. The last byte read is kept for the report.
void QX560_WaitStatus(u8 mask, bool until_set, const char* name) {
  u8 s = 0;
  for (u32 polls = 0; polls < QX560_WAIT_POLL_LIMIT; polls++) {
    s = LCD_StatusRead();
    if (((s & mask) != 0) == until_set) return;
  }
  report_gave_up(name, "status", s);
}

void QX560_WaitSelectedRegister(u8 mask, bool until_set, const char* name) {
  u8 v = 0;
  for (u32 reads = 0; reads < QX560_WAIT_POLL_LIMIT; reads++) {
    v = static_cast<u8>(LCD_DataRead() & 0xFF);
    if (((v & mask) != 0) == until_set) return;
  }
  report_gave_up(name, "register", v);
}

// The flag's sense decides `until_set`: full, busy and read-empty flags are waited on until they
// clear, the write-empty and SDRAM-ready flags until they are set.
void Check_Mem_WR_FIFO_not_Full(void) { QX560_WaitStatus(QX560_STATUS_WR_FIFO_FULL, false, "Check_Mem_WR_FIFO_not_Full"); }
void Check_Mem_WR_FIFO_Empty(void) { QX560_WaitStatus(QX560_STATUS_WR_FIFO_EMPTY, true, "Check_Mem_WR_FIFO_Empty"); }
void Check_Mem_RD_FIFO_not_Full(void) { QX560_WaitStatus(QX560_STATUS_RD_FIFO_FULL, false, "Check_Mem_RD_FIFO_not_Full"); }
void Check_Mem_RD_FIFO_not_Empty(void) { QX560_WaitStatus(QX560_STATUS_RD_FIFO_EMPTY, false, "Check_Mem_RD_FIFO_not_Empty"); }
void Check_2D_Busy(void) { QX560_WaitStatus(QX560_STATUS_CORE_BUSY, false, "Check_2D_Busy"); }
void Check_Busy_Draw(void) { QX560_WaitStatus(QX560_STATUS_CORE_BUSY, false, "Check_Busy_Draw"); }
void Check_SDRAM_Ready(void) { QX560_WaitStatus(QX560_STATUS_SDRAM_READY, true, "Check_SDRAM_Ready"); }
void Check_Power_is_Normal(void) { QX560_WaitStatus(QX560_STATUS_NOT_NORMAL, false, "Check_Power_is_Normal"); }
void Check_Power_is_Saving(void) { QX560_WaitStatus(QX560_STATUS_NOT_NORMAL, true, "Check_Power_is_Saving"); }
void Check_NO_Interrupt(void) { QX560_WaitStatus(QX560_STATUS_INTERRUPT, false, "Check_NO_Interrupt"); }
void Check_Interrupt_Occur(void) { QX560_WaitStatus(QX560_STATUS_INTERRUPT, true, "Check_Interrupt_Occur"); }

// A single status read with no waiting, unlike the checks above.
unsigned char Power_Saving_Status(void) { return (LCD_StatusRead() & QX560_STATUS_NOT_NORMAL) ? 1 : 0; }
