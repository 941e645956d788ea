// Cursors, canvas and memory addressing (registers 0x3C-0x45, 0x50-0x66):
// the text cursor and the graphic cursor, the canvas that drawing and memory
// writes go to, the active window, the memory mode of the canvas, and the
// graphic and text write positions.
#pragma once
#include "qx560_access.h"

// 4 graphic cursor shown, 3:2 graphic cursor select, 1 text cursor shown, 0 blinking.
constexpr u8 QX560_REG_CURSOR_CTRL = 0x3C;
constexpr u8 QX560_REG_TEXT_CURSOR_BLINK = 0x3D;  // frames
constexpr u8 QX560_REG_TEXT_CURSOR_H = 0x3E;
constexpr u8 QX560_REG_TEXT_CURSOR_V = 0x3F;
constexpr u8 QX560_REG_GRAPHIC_CURSOR_XY = 0x40;  // 0x40-0x43
constexpr u8 QX560_REG_GRAPHIC_CURSOR_COLOR_1 = 0x44;
constexpr u8 QX560_REG_GRAPHIC_CURSOR_COLOR_2 = 0x45;
constexpr u8 QX560_REG_CANVAS_ADDR = 0x50;         // 0x50-0x53
constexpr u8 QX560_REG_CANVAS_WIDTH = 0x54;        // 0x54, 0x55
constexpr u8 QX560_REG_ACTIVE_WINDOW_XY = 0x56;    // 0x56-0x59
constexpr u8 QX560_REG_ACTIVE_WINDOW_WH = 0x5A;    // 0x5A-0x5D
// 3 read (1) or write (0) position, 2 linear (1) or XY (0) addressing, 1:0 depth (00 8, 01 16, 11 24 bpp).
constexpr u8 QX560_REG_MEMORY_MODE = 0x5E;
// Graphic read/write position: X, Y in XY addressing, one 32-bit address in linear addressing.
constexpr u8 QX560_REG_PIXEL_POSITION = 0x5F;      // 0x5F-0x62
constexpr u8 QX560_REG_TEXT_POSITION = 0x63;       // 0x63-0x66

void Enable_Graphic_Cursor(void);
void Disable_Graphic_Cursor(void);
void Select_Graphic_Cursor_1(void);
void Select_Graphic_Cursor_2(void);
void Select_Graphic_Cursor_3(void);
void Select_Graphic_Cursor_4(void);
void Enable_Text_Cursor(void);
void Disable_Text_Cursor(void);
void Enable_Text_Cursor_Blinking(void);
void Disable_Text_Cursor_Blinking(void);
void Select_Write_Data_Position(void);
void Select_Read_Data_Position(void);
void Memory_XY_Mode(void);
void Memory_Linear_Mode(void);
void Memory_8bpp_Mode(void);
void Memory_16bpp_Mode(void);
void Memory_24bpp_Mode(void);

void Blinking_Time_Frames(u8 temp);
void Set_Graphic_Cursor_Color_1(u8 temp);
void Set_Graphic_Cursor_Color_2(u8 temp);
// The cursor sizes are 8-bit registers: only the low bytes are written.
void Text_Cursor_H_V(u16 WX, u16 HY);

void Graphic_Cursor_XY(u16 WX, u16 HY);
void Canvas_Image_Start_address(u32 Addr);
void Canvas_image_width(u16 WX);
void Active_Window_XY(u16 WX, u16 HY);
void Active_Window_WH(u16 WX, u16 HY);
// Both write registers 0x5F-0x62; register 0x5E bit 2 says which form is read.
void Goto_Pixel_XY(u16 WX, u16 HY);
void Goto_Linear_Addr(u32 Addr);
void Goto_Text_XY(u16 WX, u16 HY);
