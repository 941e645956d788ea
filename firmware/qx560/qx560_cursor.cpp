/*
 * Sets up the cursors and tells the controller where memory data goes. The canvas address and
 * width describe the image, the active window bounds the part in use, and the memory mode fixes
 * the depth and how a position is read. Set these before moving to a position and sending data.
 * Switches keep the neighbouring bits; the numeric setters overwrite whole registers without
 * reading them.
 */
#include "qx560_cursor.h"

// Switches: QX560_RegisterUpdate(register, bits cleared, bits set).

void Enable_Graphic_Cursor(void) { QX560_RegisterUpdate(QX560_REG_CURSOR_CTRL, 0x00, 0x10); }
void Disable_Graphic_Cursor(void) { QX560_RegisterUpdate(QX560_REG_CURSOR_CTRL, 0x10, 0x00); }
// Cursor n is stored as n - 1 in bits 3:2, so cursor 3 sets bit 3 and clears bit 2. Selecting a
// cursor does not show it; bit 4 does that.
void Select_Graphic_Cursor_1(void) { QX560_RegisterUpdate(QX560_REG_CURSOR_CTRL, 0x0C, 0x00); }
void Select_Graphic_Cursor_2(void) { QX560_RegisterUpdate(QX560_REG_CURSOR_CTRL, 0x08, 0x04); }
void Select_Graphic_Cursor_3(void) { QX560_RegisterUpdate(QX560_REG_CURSOR_CTRL, 0x04, 0x08); }
void Select_Graphic_Cursor_4(void) { QX560_RegisterUpdate(QX560_REG_CURSOR_CTRL, 0x00, 0x0C); }
void Enable_Text_Cursor(void) { QX560_RegisterUpdate(QX560_REG_CURSOR_CTRL, 0x00, 0x02); }
void Disable_Text_Cursor(void) { QX560_RegisterUpdate(QX560_REG_CURSOR_CTRL, 0x02, 0x00); }
void Enable_Text_Cursor_Blinking(void) { QX560_RegisterUpdate(QX560_REG_CURSOR_CTRL, 0x00, 0x01); }
void Disable_Text_Cursor_Blinking(void) { QX560_RegisterUpdate(QX560_REG_CURSOR_CTRL, 0x01, 0x00); }
void Select_Write_Data_Position(void) { QX560_RegisterUpdate(QX560_REG_MEMORY_MODE, 0x08, 0x00); }
void Select_Read_Data_Position(void) { QX560_RegisterUpdate(QX560_REG_MEMORY_MODE, 0x00, 0x08); }
void Memory_XY_Mode(void) { QX560_RegisterUpdate(QX560_REG_MEMORY_MODE, 0x04, 0x00); }
void Memory_Linear_Mode(void) { QX560_RegisterUpdate(QX560_REG_MEMORY_MODE, 0x00, 0x04); }
void Memory_8bpp_Mode(void) { QX560_RegisterUpdate(QX560_REG_MEMORY_MODE, 0x03, 0x00); }
void Memory_16bpp_Mode(void) { QX560_RegisterUpdate(QX560_REG_MEMORY_MODE, 0x02, 0x01); }
// The 24 bpp code is 11 here, while the block transfer depths use 10, so constants cannot be
// copied between the two.
void Memory_24bpp_Mode(void) { QX560_RegisterUpdate(QX560_REG_MEMORY_MODE, 0x00, 0x03); }

void Blinking_Time_Frames(u8 temp) { LCD_RegisterWrite(QX560_REG_TEXT_CURSOR_BLINK, temp); }
void Set_Graphic_Cursor_Color_1(u8 temp) { LCD_RegisterWrite(QX560_REG_GRAPHIC_CURSOR_COLOR_1, temp); }
void Set_Graphic_Cursor_Color_2(u8 temp) { LCD_RegisterWrite(QX560_REG_GRAPHIC_CURSOR_COLOR_2, temp); }
// Writes one byte per size, so 300 (0x12C) would be stored as 0x2C; keep both values at 255 or
// below.
void Text_Cursor_H_V(u16 WX, u16 HY) {
  LCD_RegisterWrite(QX560_REG_TEXT_CURSOR_H, static_cast<u8>(WX));
  LCD_RegisterWrite(QX560_REG_TEXT_CURSOR_V, static_cast<u8>(HY));
}

void Graphic_Cursor_XY(u16 WX, u16 HY) { QX560_RegisterWriteXY(QX560_REG_GRAPHIC_CURSOR_XY, WX, HY); }
void Canvas_Image_Start_address(u32 Addr) { QX560_RegisterWrite32(QX560_REG_CANVAS_ADDR, Addr); }
void Canvas_image_width(u16 WX) { QX560_RegisterWrite16(QX560_REG_CANVAS_WIDTH, WX); }
void Active_Window_XY(u16 WX, u16 HY) { QX560_RegisterWriteXY(QX560_REG_ACTIVE_WINDOW_XY, WX, HY); }
void Active_Window_WH(u16 WX, u16 HY) { QX560_RegisterWriteXY(QX560_REG_ACTIVE_WINDOW_WH, WX, HY); }
// The bytes alone do not tell the two forms apart: Goto_Pixel_XY(0x2345, 1) and
// Goto_Linear_Addr(0x12345) both write 0x45, 0x23, 0x01, 0x00. Choose the addressing mode to match
// the call.
void Goto_Pixel_XY(u16 WX, u16 HY) { QX560_RegisterWriteXY(QX560_REG_PIXEL_POSITION, WX, HY); }
void Goto_Linear_Addr(u32 Addr) { QX560_RegisterWrite32(QX560_REG_PIXEL_POSITION, Addr); }
void Goto_Text_XY(u16 WX, u16 HY) { QX560_RegisterWriteXY(QX560_REG_TEXT_POSITION, WX, HY); }
