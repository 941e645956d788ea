/*
 * Programs the block transfer engine. A caller sets the depths, addresses, widths, window starts,
 * size and operation codes, then starts the transfer with the enable bit and waits for the core to
 * go idle. Codes and depths share registers and are changed by read-modify-write, whereas
 * addresses, positions and sizes are written whole, so those hold nothing of their former value.
 */
#include "qx560_bte.h"

// Switches: QX560_RegisterUpdate(register, bits cleared, bits set).

void BTE_Enable(void) { QX560_RegisterUpdate(QX560_REG_BTE_CTRL, 0x00, 0x10); }
void BTE_Disable(void) { QX560_RegisterUpdate(QX560_REG_BTE_CTRL, 0x10, 0x00); }
void Pattern_Format_8X8(void) { QX560_RegisterUpdate(QX560_REG_BTE_CTRL, 0x01, 0x00); }
void Pattern_Format_16X16(void) { QX560_RegisterUpdate(QX560_REG_BTE_CTRL, 0x00, 0x01); }
// Bits above bit 3 of setx fall off in the cast: 0x0C and 0x1C both give 0xC0.
void BTE_ROP_Code(u8 setx) { QX560_RegisterUpdate(QX560_REG_BTE_CODES, 0xF0, static_cast<u8>(setx << 4)); }
// With 0xC2 in the register, setx 5 gives 0xC5. A value above 15 would OR its high bits into the
// raster operation code.
void BTE_Operation_Code(u8 setx) { QX560_RegisterUpdate(QX560_REG_BTE_CODES, 0x0F, setx); }

void BTE_S0_Color_8bpp(void) { QX560_RegisterUpdate(QX560_REG_BTE_COLOR, 0x60, 0x00); }
void BTE_S0_Color_16bpp(void) { QX560_RegisterUpdate(QX560_REG_BTE_COLOR, 0x40, 0x20); }
void BTE_S0_Color_24bpp(void) { QX560_RegisterUpdate(QX560_REG_BTE_COLOR, 0x00, 0x40); }
// S1 formats are a three-bit code in bits 4:2: 0, 1 and 2 for 8, 16 and 24 bpp, 3 for constant
// colour, 4 and 5 for 8-bit and 16-bit alpha. Each setter clears the code bits it does not set, so
// the previous format leaves nothing behind.
void BTE_S1_Color_8bpp(void) { QX560_RegisterUpdate(QX560_REG_BTE_COLOR, 0x1C, 0x00); }
void BTE_S1_Color_16bpp(void) { QX560_RegisterUpdate(QX560_REG_BTE_COLOR, 0x18, 0x04); }
void BTE_S1_Color_24bpp(void) { QX560_RegisterUpdate(QX560_REG_BTE_COLOR, 0x14, 0x08); }
void BTE_S1_Color_Constant(void) { QX560_RegisterUpdate(QX560_REG_BTE_COLOR, 0x10, 0x0C); }
void BTE_S1_Color_8bit_Alpha(void) { QX560_RegisterUpdate(QX560_REG_BTE_COLOR, 0x0C, 0x10); }
void BTE_S1_Color_16bit_Alpha(void) { QX560_RegisterUpdate(QX560_REG_BTE_COLOR, 0x08, 0x14); }
void BTE_Destination_Color_8bpp(void) { QX560_RegisterUpdate(QX560_REG_BTE_COLOR, 0x03, 0x00); }
void BTE_Destination_Color_16bpp(void) { QX560_RegisterUpdate(QX560_REG_BTE_COLOR, 0x02, 0x01); }
void BTE_Destination_Color_24bpp(void) { QX560_RegisterUpdate(QX560_REG_BTE_COLOR, 0x00, 0x02); }

void BTE_S0_Memory_Start_Address(u32 Addr) { QX560_RegisterWrite32(QX560_REG_BTE_S0_ADDR, Addr); }
void BTE_S0_Image_Width(u16 WX) { QX560_RegisterWrite16(QX560_REG_BTE_S0_WIDTH, WX); }
void BTE_S0_Window_Start_XY(u16 WX, u16 HY) { QX560_RegisterWriteXY(QX560_REG_BTE_S0_XY, WX, HY); }
void BTE_S1_Memory_Start_Address(u32 Addr) { QX560_RegisterWrite32(QX560_REG_BTE_S1_ADDR, Addr); }
void BTE_S1_Image_Width(u16 WX) { QX560_RegisterWrite16(QX560_REG_BTE_S1_WIDTH, WX); }
void BTE_S1_Window_Start_XY(u16 WX, u16 HY) { QX560_RegisterWriteXY(QX560_REG_BTE_S1_XY, WX, HY); }
void BTE_Destination_Memory_Start_Address(u32 Addr) { QX560_RegisterWrite32(QX560_REG_BTE_DEST_ADDR, Addr); }
void BTE_Destination_Image_Width(u16 WX) { QX560_RegisterWrite16(QX560_REG_BTE_DEST_WIDTH, WX); }
void BTE_Destination_Window_Start_XY(u16 WX, u16 HY) { QX560_RegisterWriteXY(QX560_REG_BTE_DEST_XY, WX, HY); }
// A 320 by 240 transfer writes 0x40, 0x01, 0xF0, 0x00 to 0xB1-0xB4.
void BTE_Window_Size(u16 WX, u16 WY) { QX560_RegisterWriteXY(QX560_REG_BTE_WINDOW_SIZE, WX, WY); }

void BTE_Alpha_Blending_Effect(u8 temp) { LCD_RegisterWrite(QX560_REG_BTE_ALPHA, temp); }
// The three constant-colour writes leave 0xA0, the top address byte, alone. Before S1 is used as a
// memory source again, its start address has to be written anew.
void S1_Constant_color_256(u8 temp) { QX560_RegisterWriteColor256(QX560_REG_BTE_S1_CONSTANT, temp); }
void S1_Constant_color_65k(u16 temp) { QX560_RegisterWriteColor65k(QX560_REG_BTE_S1_CONSTANT, temp); }
void S1_Constant_color_16M(u32 temp) { QX560_RegisterWriteColor16M(QX560_REG_BTE_S1_CONSTANT, temp); }

// Tests the same core-busy bit as Check_2D_Busy and Check_Busy_Draw; only the name in the give-up
// message differs.
void Check_BTE_Busy(void) { QX560_WaitStatus(QX560_STATUS_CORE_BUSY, false, "Check_BTE_Busy"); }
