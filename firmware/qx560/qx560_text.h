// Text and colour registers (0xCC-0xD7, 0xDB-0xDE) and the two streams
// through the memory data port: character source, size and set, alignment,
// background, rotation, enlargement, spacing, the external font ROM, the
// foreground and background colours, the start address of the user-defined
// character memory, and `Show_String` / `Show_picture`.
#pragma once
#include "qx560_access.h"

// 7:6 character source, 5:4 character size, 1:0 internal character set.
constexpr u8 QX560_REG_FONT_SOURCE = 0xCC;
// 7 full alignment, 6 transparent background, 4 rotation, 3:2 width x, 1:0 height x.
constexpr u8 QX560_REG_FONT_DRAW = 0xCD;
constexpr u8 QX560_REG_GTFONT_TYPE = 0xCE;     // 7:5 external font ROM type
constexpr u8 QX560_REG_GTFONT_DECODER = 0xCF;
constexpr u8 QX560_REG_FONT_LINE_GAP = 0xD0;   // line distance
constexpr u8 QX560_REG_FONT_CHAR_GAP = 0xD1;   // character-to-character spacing
constexpr u8 QX560_REG_FOREGROUND = 0xD2;      // 0xD2-0xD4: red, green, blue
constexpr u8 QX560_REG_BACKGROUND = 0xD5;      // 0xD5-0xD7: red, green, blue
constexpr u8 QX560_REG_CGRAM_ADDR = 0xDB;      // 0xDB-0xDE

void Font_Select_UserDefine_Mode(void);
void CGROM_Select_Internal_CGROM(void);
void CGROM_Select_Genitop_FontROM(void);
void Font_Select_8x16_16x16(void);
void Font_Select_12x24_24x24(void);
void Font_Select_16x32_32x32(void);
void Internal_CGROM_Select_ISOIEC8859_1(void);
void Internal_CGROM_Select_ISOIEC8859_2(void);
void Internal_CGROM_Select_ISOIEC8859_3(void);
void Internal_CGROM_Select_ISOIEC8859_4(void);

void Enable_Font_Alignment(void);
void Disable_Font_Alignment(void);
void Font_Background_select_Transparency(void);
void Font_Background_select_Color(void);
void Font_90_degree(void);
void Font_0_degree(void);
void Font_Width_X1(void);
void Font_Width_X2(void);
void Font_Width_X3(void);
void Font_Width_X4(void);
void Font_Height_X1(void);
void Font_Height_X2(void);
void Font_Height_X3(void);
void Font_Height_X4(void);

void GTFont_Select_GT21L16TW_GT21H16T1W(void);   // 000
void GTFont_Select_GT23L16U2W(void);             // 001
void GTFont_Select_GT23L24T3Y_GT23H24T3Y(void);  // 010
void GTFont_Select_GT23L24M1Z(void);             // 011
void GTFont_Select_GT23L32S4W_GT23H32S4W(void);  // 100
void GTFont_Select_GT20L24F6Y(void);             // 101
void GTFont_Select_GT21L24S1W(void);             // 110
void GTFont_Select_GT22L16A1Y(void);             // 111

void Set_GTFont_Decoder(u8 temp);
void Font_Line_Distance(u8 temp);
void Set_Font_to_Font_Width(u8 temp);

// Colours: RGB bytes; RGB332 (c, c << 3, c << 6); RGB565 (c >> 8, c >> 3,
// c << 3); 0x00RRGGBB (bits 31:24 ignored).
void Foreground_RGB(u8 RED, u8 GREEN, u8 BLUE);
void Foreground_color_256(u8 temp);
void Foreground_color_65k(u16 temp);
void Foreground_color_16M(u32 temp);
void Background_RGB(u8 RED, u8 GREEN, u8 BLUE);
void Background_color_256(u8 temp);
void Background_color_65k(u16 temp);
void Background_color_16M(u32 temp);

void CGRAM_Start_address(u32 Addr);

// Writes a NUL-ended string as character codes in text mode: each byte, then
// a write-FIFO wait; at the end waits for the engine and returns in graphic
// mode. Position, font and colours are set by the caller.
void Show_String(const char* str);
// Writes `numbers` 16-bit words whole to the memory data port, each followed
// by a write-FIFO wait. Changes no mode, window or position.
void Show_picture(u32 numbers, const u16* datap);
