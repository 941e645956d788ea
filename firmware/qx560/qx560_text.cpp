/*
 * Chooses how characters look and streams text or pixels into display memory. The switches change
 * single fields of three shared registers, so source, size, character set, rotation and
 * enlargement can be set independently and in any order, and they stay in force for later strings.
 * Colours are split into three consecutive registers. Both streams select the memory data port
 * once and then send data, waiting on the write FIFO after each item; the string stream also
 * enters text mode first and goes back to graphic mode at the end.
 */
#include "qx560_text.h"

#include "qx560_chip.h"

// Switches: QX560_RegisterUpdate(register, bits cleared, bits set).

void Font_Select_UserDefine_Mode(void) { QX560_RegisterUpdate(QX560_REG_FONT_SOURCE, 0x40, 0x80); }
// Bits 7:6 become 00 while the size in 5:4 and the character set in 1:0 keep their values.
void CGROM_Select_Internal_CGROM(void) { QX560_RegisterUpdate(QX560_REG_FONT_SOURCE, 0xC0, 0x00); }
void CGROM_Select_Genitop_FontROM(void) { QX560_RegisterUpdate(QX560_REG_FONT_SOURCE, 0x80, 0x40); }
void Font_Select_8x16_16x16(void) { QX560_RegisterUpdate(QX560_REG_FONT_SOURCE, 0x30, 0x00); }
void Font_Select_12x24_24x24(void) { QX560_RegisterUpdate(QX560_REG_FONT_SOURCE, 0x20, 0x10); }
void Font_Select_16x32_32x32(void) { QX560_RegisterUpdate(QX560_REG_FONT_SOURCE, 0x10, 0x20); }
void Internal_CGROM_Select_ISOIEC8859_1(void) { QX560_RegisterUpdate(QX560_REG_FONT_SOURCE, 0x03, 0x00); }
void Internal_CGROM_Select_ISOIEC8859_2(void) { QX560_RegisterUpdate(QX560_REG_FONT_SOURCE, 0x02, 0x01); }
void Internal_CGROM_Select_ISOIEC8859_3(void) { QX560_RegisterUpdate(QX560_REG_FONT_SOURCE, 0x01, 0x02); }
void Internal_CGROM_Select_ISOIEC8859_4(void) { QX560_RegisterUpdate(QX560_REG_FONT_SOURCE, 0x00, 0x03); }

void Enable_Font_Alignment(void) { QX560_RegisterUpdate(QX560_REG_FONT_DRAW, 0x00, 0x80); }
void Disable_Font_Alignment(void) { QX560_RegisterUpdate(QX560_REG_FONT_DRAW, 0x80, 0x00); }
void Font_Background_select_Transparency(void) { QX560_RegisterUpdate(QX560_REG_FONT_DRAW, 0x00, 0x40); }
void Font_Background_select_Color(void) { QX560_RegisterUpdate(QX560_REG_FONT_DRAW, 0x40, 0x00); }
void Font_90_degree(void) { QX560_RegisterUpdate(QX560_REG_FONT_DRAW, 0x00, 0x10); }
void Font_0_degree(void) { QX560_RegisterUpdate(QX560_REG_FONT_DRAW, 0x10, 0x00); }
void Font_Width_X1(void) { QX560_RegisterUpdate(QX560_REG_FONT_DRAW, 0x0C, 0x00); }
void Font_Width_X2(void) { QX560_RegisterUpdate(QX560_REG_FONT_DRAW, 0x08, 0x04); }
// Both enlargement fields hold the factor minus 1, so width x3 is code 10 in bits 3:2: bit 3 set,
// bit 2 cleared.
void Font_Width_X3(void) { QX560_RegisterUpdate(QX560_REG_FONT_DRAW, 0x04, 0x08); }
void Font_Width_X4(void) { QX560_RegisterUpdate(QX560_REG_FONT_DRAW, 0x00, 0x0C); }
void Font_Height_X1(void) { QX560_RegisterUpdate(QX560_REG_FONT_DRAW, 0x03, 0x00); }
void Font_Height_X2(void) { QX560_RegisterUpdate(QX560_REG_FONT_DRAW, 0x02, 0x01); }
void Font_Height_X3(void) { QX560_RegisterUpdate(QX560_REG_FONT_DRAW, 0x01, 0x02); }
void Font_Height_X4(void) { QX560_RegisterUpdate(QX560_REG_FONT_DRAW, 0x00, 0x03); }

void GTFont_Select_GT21L16TW_GT21H16T1W(void) { QX560_RegisterUpdate(QX560_REG_GTFONT_TYPE, 0xE0, 0x00); }
void GTFont_Select_GT23L16U2W(void) { QX560_RegisterUpdate(QX560_REG_GTFONT_TYPE, 0xC0, 0x20); }
void GTFont_Select_GT23L24T3Y_GT23H24T3Y(void) { QX560_RegisterUpdate(QX560_REG_GTFONT_TYPE, 0xA0, 0x40); }
void GTFont_Select_GT23L24M1Z(void) { QX560_RegisterUpdate(QX560_REG_GTFONT_TYPE, 0x80, 0x60); }
void GTFont_Select_GT23L32S4W_GT23H32S4W(void) { QX560_RegisterUpdate(QX560_REG_GTFONT_TYPE, 0x60, 0x80); }
// The type code sits in bits 7:5, so 101 is 5 << 5 = 0xA0, and the remaining bit of the field,
// 0x40, is cleared.
void GTFont_Select_GT20L24F6Y(void) { QX560_RegisterUpdate(QX560_REG_GTFONT_TYPE, 0x40, 0xA0); }
void GTFont_Select_GT21L24S1W(void) { QX560_RegisterUpdate(QX560_REG_GTFONT_TYPE, 0x20, 0xC0); }
void GTFont_Select_GT22L16A1Y(void) { QX560_RegisterUpdate(QX560_REG_GTFONT_TYPE, 0x00, 0xE0); }

void Set_GTFont_Decoder(u8 temp) { LCD_RegisterWrite(QX560_REG_GTFONT_DECODER, temp); }
void Font_Line_Distance(u8 temp) { LCD_RegisterWrite(QX560_REG_FONT_LINE_GAP, temp); }
void Set_Font_to_Font_Width(u8 temp) { LCD_RegisterWrite(QX560_REG_FONT_CHAR_GAP, temp); }

void Foreground_RGB(u8 RED, u8 GREEN, u8 BLUE) { QX560_RegisterWriteRGB(QX560_REG_FOREGROUND, RED, GREEN, BLUE); }
void Foreground_color_256(u8 temp) { QX560_RegisterWriteColor256(QX560_REG_FOREGROUND, temp); }
// Grey 0x8410 gives red 0x84, green 0x82 and blue 0x80.
void Foreground_color_65k(u16 temp) { QX560_RegisterWriteColor65k(QX560_REG_FOREGROUND, temp); }
void Foreground_color_16M(u32 temp) { QX560_RegisterWriteColor16M(QX560_REG_FOREGROUND, temp); }
void Background_RGB(u8 RED, u8 GREEN, u8 BLUE) { QX560_RegisterWriteRGB(QX560_REG_BACKGROUND, RED, GREEN, BLUE); }
void Background_color_256(u8 temp) { QX560_RegisterWriteColor256(QX560_REG_BACKGROUND, temp); }
void Background_color_65k(u16 temp) { QX560_RegisterWriteColor65k(QX560_REG_BACKGROUND, temp); }
void Background_color_16M(u32 temp) { QX560_RegisterWriteColor16M(QX560_REG_BACKGROUND, temp); }

void CGRAM_Start_address(u32 Addr) { QX560_RegisterWrite32(QX560_REG_CGRAM_ADDR, Addr); }

// The memory data port stays selected for the whole stream: nothing but
// data writes and status reads may come between the bytes.
void Show_String(const char* str) {
  // An empty string still passes through text mode and ends in graphic mode, so a caller that was
  // in text mode does not get it back.
  Text_Mode();
  LCD_CmdWrite(QX560_REG_MEM_PORT);
  for (; *str != '\0'; str++) {
    // Where char is signed, the cast keeps a code such as 0xB0 from turning into a negative number
    // when it is widened.
    LCD_DataWrite(static_cast<u8>(*str));
    Check_Mem_WR_FIFO_not_Full();
  }
  // The last characters may still be being drawn here; changing the mode before the engine is idle
  // could disturb them.
  Check_2D_Busy();
  Graphic_Mode();
}

// Each element goes out as one whole 16-bit word; an 8-bit data write would
// drop its high byte.
void Show_picture(u32 numbers, const u16* datap) {
  LCD_CmdWrite(QX560_REG_MEM_PORT);
  for (u32 i = 0; i < numbers; i++) {
    LCD_DataWrite_Pixel(datap[i]);
    // This makes room for the next word but does not wait for the FIFO to drain, so the last words
    // may still be queued on return.
    Check_Mem_WR_FIFO_not_Full();
  }
}
