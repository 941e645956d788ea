// Text with the controller's text engine, the text cursor and the graphic
// cursor. Every text write switches to text mode and back to graphic mode
// before it returns.
#include "qx560_lib.h"

static u16 rgb565(u32 colour) { return static_cast<u16>(colour & 0xFFFF); }

void QX560_Select_Internal_Font_Init(u8 Size, u8 XxN, u8 YxN, u8 ChromaKey, u8 Alignment) {
  switch (Size) {
    case 16: Font_Select_8x16_16x16(); break;
    case 24: Font_Select_12x24_24x24(); break;
    case 32: Font_Select_16x32_32x32(); break;
    default: break;
  }
  switch (XxN) {
    case 1: Font_Width_X1(); break;
    case 2: Font_Width_X2(); break;
    case 3: Font_Width_X3(); break;
    case 4: Font_Width_X4(); break;
    default: break;
  }
  switch (YxN) {
    case 1: Font_Height_X1(); break;
    case 2: Font_Height_X2(); break;
    case 3: Font_Height_X3(); break;
    case 4: Font_Height_X4(); break;
    default: break;
  }
  if (ChromaKey == 0) Font_Background_select_Color();
  if (ChromaKey == 1) Font_Background_select_Transparency();
  if (Alignment == 0) Disable_Font_Alignment();
  if (Alignment == 1) Enable_Font_Alignment();
}

void QX560_Print_Internal_Font_String(u16 x, u16 y, u32 FontColor, u32 BackGroundColor, const char* c) {
  Text_Mode();
  CGROM_Select_Internal_CGROM();
  Foreground_color_65k(rgb565(FontColor));
  Background_color_65k(rgb565(BackGroundColor));
  Goto_Text_XY(x, y);
  Show_String(c);
}

// User-defined character code of a double-byte character: the 94 x 94 grid
// of row and cell bytes 0xA1 to 0xFE, row by row from 0x8000.
static u16 user_code(unsigned char lead, unsigned char trail) {
  const u8 row = static_cast<u8>(lead - 0xA1);
  const u16 cell = static_cast<u16>(trail - 0xA1);
  return static_cast<u16>(0x8000u + row * 94u + cell);
}

void QX560_Print_Outside_Font_String(u16 x, u16 y, u32 FontColor, u32 BackGroundColor, const unsigned char* c) {
  Text_Mode();
  Font_Select_UserDefine_Mode();
  Foreground_color_65k(rgb565(FontColor));
  Background_color_65k(rgb565(BackGroundColor));
  Goto_Text_XY(x, y);
  u32 i = 0;
  while (c[i] != 0) {
    if (c[i] < 0xA1) {
      CGROM_Select_Internal_CGROM();
      LCD_CmdWrite(0x04);  // the source change selected register 0xCC
      LCD_DataWrite(c[i]);
      Check_Mem_WR_FIFO_not_Full();
      i += 1;
    } else {
      // A lead byte right before the terminator has no trail byte: it is
      // dropped rather than paired with the terminator or what follows it.
      if (c[i + 1] == 0) break;
      Font_Select_UserDefine_Mode();
      LCD_CmdWrite(0x04);
      const u16 code = user_code(c[i], c[i + 1]);
      LCD_DataWrite(static_cast<u8>(code >> 8));
      Check_Mem_WR_FIFO_not_Full();
      LCD_DataWrite(static_cast<u8>(code & 0xFF));
      Check_Mem_WR_FIFO_not_Full();
      i += 2;
    }
  }
  Check_2D_Busy();
  Graphic_Mode();
}

void QX560_Text_cursor_Init(u8 On_Off_Blinking, u16 Blinking_Time, u16 X_W, u16 Y_W) {
  if (On_Off_Blinking == 0) Disable_Text_Cursor_Blinking();
  if (On_Off_Blinking == 1) Enable_Text_Cursor_Blinking();
  Blinking_Time_Frames(static_cast<u8>(Blinking_Time & 0xFF));
  Text_Cursor_H_V(X_W, Y_W);
  Enable_Text_Cursor();
}

void QX560_Enable_Text_Cursor(void) { Enable_Text_Cursor(); }

void QX560_Disable_Text_Cursor(void) { Disable_Text_Cursor(); }

static void select_graphic_cursor(u8 Cursor_N) {
  switch (Cursor_N) {
    case 1: Select_Graphic_Cursor_1(); break;
    case 2: Select_Graphic_Cursor_2(); break;
    case 3: Select_Graphic_Cursor_3(); break;
    case 4: Select_Graphic_Cursor_4(); break;
    default: break;
  }
}

void QX560_Graphic_cursor_Init(u8 Cursor_N, u8 Color1, u8 Color2, u16 X_Pos, u16 Y_Pos,
                               const unsigned char* Cursor_Buf) {
  Memory_Select_Graphic_Cursor_RAM();
  Graphic_Mode();
  select_graphic_cursor(Cursor_N);
  LCD_CmdWrite(0x04);
  for (u16 i = 0; i < 256; i++) LCD_DataWrite(Cursor_Buf[i]);
  Memory_Select_SDRAM();
  Set_Graphic_Cursor_Color_1(Color1);
  Set_Graphic_Cursor_Color_2(Color2);
  Graphic_Cursor_XY(X_Pos, Y_Pos);
  Enable_Graphic_Cursor();
}

void QX560_Set_Graphic_cursor_Pos(u8 Cursor_N, u16 X_Pos, u16 Y_Pos) {
  Graphic_Cursor_XY(X_Pos, Y_Pos);
  select_graphic_cursor(Cursor_N);
}

void QX560_Enable_Graphic_Cursor(void) { Enable_Graphic_Cursor(); }

void QX560_Disable_Graphic_Cursor(void) { Disable_Graphic_Cursor(); }
