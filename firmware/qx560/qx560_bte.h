// Block transfer engine registers (0x90-0xB5): control, raster operation
// and operation codes, the colour depths of source 0, source 1 and the
// destination, their start addresses, image widths and window starts, the
// transfer size, the S1 constant colour, the alpha level, and the wait for
// the end of a transfer.
#pragma once
#include "qx560_access.h"

// 4 BTE start, 0 pattern format (0 8x8, 1 16x16).
constexpr u8 QX560_REG_BTE_CTRL = 0x90;
// 7:4 raster operation code, 3:0 operation code.
constexpr u8 QX560_REG_BTE_CODES = 0x91;
// 6:5 S0 depth, 4:2 S1 format, 1:0 destination depth.
constexpr u8 QX560_REG_BTE_COLOR = 0x92;
constexpr u8 QX560_REG_BTE_S0_ADDR = 0x93;       // 0x93-0x96
constexpr u8 QX560_REG_BTE_S0_WIDTH = 0x97;      // 0x97, 0x98
constexpr u8 QX560_REG_BTE_S0_XY = 0x99;         // 0x99-0x9C
// S1 start address; its three low bytes hold the S1 constant colour (red,
// green, blue) when the S1 format is constant colour.
constexpr u8 QX560_REG_BTE_S1_ADDR = 0x9D;       // 0x9D-0xA0
constexpr u8 QX560_REG_BTE_S1_CONSTANT = 0x9D;   // 0x9D-0x9F
constexpr u8 QX560_REG_BTE_S1_WIDTH = 0xA1;      // 0xA1, 0xA2
constexpr u8 QX560_REG_BTE_S1_XY = 0xA3;         // 0xA3-0xA6
constexpr u8 QX560_REG_BTE_DEST_ADDR = 0xA7;     // 0xA7-0xAA
constexpr u8 QX560_REG_BTE_DEST_WIDTH = 0xAB;    // 0xAB, 0xAC
constexpr u8 QX560_REG_BTE_DEST_XY = 0xAD;       // 0xAD-0xB0
constexpr u8 QX560_REG_BTE_WINDOW_SIZE = 0xB1;   // 0xB1-0xB4
constexpr u8 QX560_REG_BTE_ALPHA = 0xB5;

void BTE_Enable(void);
void BTE_Disable(void);
void Pattern_Format_8X8(void);
void Pattern_Format_16X16(void);
// Bits 3:0 of setx into bits 7:4; the operation code is kept.
void BTE_ROP_Code(u8 setx);
// Clears bits 3:0 and ORs setx in as it is (callers pass 0 to 15); the ROP
// code is kept.
void BTE_Operation_Code(u8 setx);

void BTE_S0_Color_8bpp(void);
void BTE_S0_Color_16bpp(void);
// Sets bit 6 only (bit 5 keeps its value).
void BTE_S0_Color_24bpp(void);
void BTE_S1_Color_8bpp(void);
void BTE_S1_Color_16bpp(void);
void BTE_S1_Color_24bpp(void);
void BTE_S1_Color_Constant(void);
void BTE_S1_Color_8bit_Alpha(void);
void BTE_S1_Color_16bit_Alpha(void);
void BTE_Destination_Color_8bpp(void);
void BTE_Destination_Color_16bpp(void);
// Sets bit 1 only (bit 0 keeps its value).
void BTE_Destination_Color_24bpp(void);

void BTE_S0_Memory_Start_Address(u32 Addr);
void BTE_S0_Image_Width(u16 WX);
void BTE_S0_Window_Start_XY(u16 WX, u16 HY);
void BTE_S1_Memory_Start_Address(u32 Addr);
void BTE_S1_Image_Width(u16 WX);
void BTE_S1_Window_Start_XY(u16 WX, u16 HY);
void BTE_Destination_Memory_Start_Address(u32 Addr);
void BTE_Destination_Image_Width(u16 WX);
void BTE_Destination_Window_Start_XY(u16 WX, u16 HY);
void BTE_Window_Size(u16 WX, u16 WY);

void BTE_Alpha_Blending_Effect(u8 temp);
// The S1 constant colour replaces the three low bytes of the S1 start address.
void S1_Constant_color_256(u8 temp);
void S1_Constant_color_65k(u16 temp);
void S1_Constant_color_16M(u32 temp);

// Waits until the engine is idle (status bit 3 clear), bounded like every status wait.
void Check_BTE_Busy(void);
