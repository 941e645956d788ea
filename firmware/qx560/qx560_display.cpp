/*
 * Configures what the panel shows and how it is driven: the main and two picture-in-picture
 * windows, output polarity and scan order, panel timing, and the image address and position of
 * each window. Switches alter single fields by read-modify-write, while timing and geometry are
 * written whole. Timing values are given in pixels and lines and converted here to the register
 * form, whereas addresses, widths and coordinates of images go out unchanged. The PIP geometry
 * setters take no window number, so which window they mean rests on the parameter select bit.
 */
#include "qx560_display.h"

// Switches: QX560_RegisterUpdate(register, bits cleared, bits set).

void Enable_PIP1(void) { QX560_RegisterUpdate(QX560_REG_WINDOW_CTRL, 0x00, 0x80); }
void Disable_PIP1(void) { QX560_RegisterUpdate(QX560_REG_WINDOW_CTRL, 0x80, 0x00); }
void Enable_PIP2(void) { QX560_RegisterUpdate(QX560_REG_WINDOW_CTRL, 0x00, 0x40); }
void Disable_PIP2(void) { QX560_RegisterUpdate(QX560_REG_WINDOW_CTRL, 0x40, 0x00); }
// Choose the window before calling the PIP address, width and position setters, and again when
// switching to the other window. This bit neither shows nor hides a window; bits 7 and 6 do.
void Select_PIP1_Parameter(void) { QX560_RegisterUpdate(QX560_REG_WINDOW_CTRL, 0x10, 0x00); }
void Select_PIP2_Parameter(void) { QX560_RegisterUpdate(QX560_REG_WINDOW_CTRL, 0x00, 0x10); }
void Select_Main_Window_8bpp(void) { QX560_RegisterUpdate(QX560_REG_WINDOW_CTRL, 0x0C, 0x00); }
void Select_Main_Window_16bpp(void) { QX560_RegisterUpdate(QX560_REG_WINDOW_CTRL, 0x08, 0x04); }
void Select_Main_Window_24bpp(void) { QX560_RegisterUpdate(QX560_REG_WINDOW_CTRL, 0x00, 0x08); }

// Both PIP depths have their own bits here, 3:2 for PIP1 and 1:0 for PIP2, so these setters do not
// depend on the parameter select. The codes are 00, 01 and 10 for 8, 16 and 24 bpp.
void Select_PIP1_Window_8bpp(void) { QX560_RegisterUpdate(QX560_REG_PIP_DEPTH, 0x0C, 0x00); }
void Select_PIP1_Window_16bpp(void) { QX560_RegisterUpdate(QX560_REG_PIP_DEPTH, 0x08, 0x04); }
void Select_PIP1_Window_24bpp(void) { QX560_RegisterUpdate(QX560_REG_PIP_DEPTH, 0x04, 0x08); }
void Select_PIP2_Window_8bpp(void) { QX560_RegisterUpdate(QX560_REG_PIP_DEPTH, 0x03, 0x00); }
void Select_PIP2_Window_16bpp(void) { QX560_RegisterUpdate(QX560_REG_PIP_DEPTH, 0x02, 0x01); }
void Select_PIP2_Window_24bpp(void) { QX560_RegisterUpdate(QX560_REG_PIP_DEPTH, 0x01, 0x02); }

void PCLK_Rising(void) { QX560_RegisterUpdate(QX560_REG_PANEL_OUTPUT, 0x80, 0x00); }
void PCLK_Falling(void) { QX560_RegisterUpdate(QX560_REG_PANEL_OUTPUT, 0x00, 0x80); }
void Display_ON(void) { QX560_RegisterUpdate(QX560_REG_PANEL_OUTPUT, 0x00, 0x40); }
void Display_OFF(void) { QX560_RegisterUpdate(QX560_REG_PANEL_OUTPUT, 0x40, 0x00); }
void Color_Bar_ON(void) { QX560_RegisterUpdate(QX560_REG_PANEL_OUTPUT, 0x00, 0x20); }
void Color_Bar_OFF(void) { QX560_RegisterUpdate(QX560_REG_PANEL_OUTPUT, 0x20, 0x00); }
// A 1 reverses the scan in both directions: bit 4 for horizontal, bit 3 for vertical.
void HSCAN_L_to_R(void) { QX560_RegisterUpdate(QX560_REG_PANEL_OUTPUT, 0x10, 0x00); }
void HSCAN_R_to_L(void) { QX560_RegisterUpdate(QX560_REG_PANEL_OUTPUT, 0x00, 0x10); }
void VSCAN_T_to_B(void) { QX560_RegisterUpdate(QX560_REG_PANEL_OUTPUT, 0x08, 0x00); }
void VSCAN_B_to_T(void) { QX560_RegisterUpdate(QX560_REG_PANEL_OUTPUT, 0x00, 0x08); }
// The colour order is a code from 0 to 5 in bits 2:0, and 7 is the idle state. Each setter clears
// exactly the bits its code lacks: BRG is 4, so it clears 0x03 and sets 0x04.
void PDATA_Set_RGB(void) { QX560_RegisterUpdate(QX560_REG_PANEL_OUTPUT, 0x07, 0x00); }
void PDATA_Set_RBG(void) { QX560_RegisterUpdate(QX560_REG_PANEL_OUTPUT, 0x06, 0x01); }
void PDATA_Set_GRB(void) { QX560_RegisterUpdate(QX560_REG_PANEL_OUTPUT, 0x05, 0x02); }
void PDATA_Set_GBR(void) { QX560_RegisterUpdate(QX560_REG_PANEL_OUTPUT, 0x04, 0x03); }
void PDATA_Set_BRG(void) { QX560_RegisterUpdate(QX560_REG_PANEL_OUTPUT, 0x03, 0x04); }
void PDATA_Set_BGR(void) { QX560_RegisterUpdate(QX560_REG_PANEL_OUTPUT, 0x02, 0x05); }
void PDATA_IDLE_STATE(void) { QX560_RegisterUpdate(QX560_REG_PANEL_OUTPUT, 0x00, 0x07); }

void HSYNC_Low_Active(void) { QX560_RegisterUpdate(QX560_REG_PANEL_SIGNALS, 0x80, 0x00); }
void HSYNC_High_Active(void) { QX560_RegisterUpdate(QX560_REG_PANEL_SIGNALS, 0x00, 0x80); }
void VSYNC_Low_Active(void) { QX560_RegisterUpdate(QX560_REG_PANEL_SIGNALS, 0x40, 0x00); }
void VSYNC_High_Active(void) { QX560_RegisterUpdate(QX560_REG_PANEL_SIGNALS, 0x00, 0x40); }
// The sense is the reverse of HSYNC and VSYNC above: a 1 in bit 5 means active low, so the
// polarity constants do not follow one pattern.
void DE_Low_Active(void) { QX560_RegisterUpdate(QX560_REG_PANEL_SIGNALS, 0x00, 0x20); }
void DE_High_Active(void) { QX560_RegisterUpdate(QX560_REG_PANEL_SIGNALS, 0x20, 0x00); }
// From here down, one bit per signal gives its idle level, 1 for high, in bits 4 to 0: DE, PCLK,
// data, HSYNC, VSYNC.
void Idle_DE_Low(void) { QX560_RegisterUpdate(QX560_REG_PANEL_SIGNALS, 0x10, 0x00); }
void Idle_DE_High(void) { QX560_RegisterUpdate(QX560_REG_PANEL_SIGNALS, 0x00, 0x10); }
void Idle_PCLK_Low(void) { QX560_RegisterUpdate(QX560_REG_PANEL_SIGNALS, 0x08, 0x00); }
void Idle_PCLK_High(void) { QX560_RegisterUpdate(QX560_REG_PANEL_SIGNALS, 0x00, 0x08); }
void Idle_PDAT_Low(void) { QX560_RegisterUpdate(QX560_REG_PANEL_SIGNALS, 0x04, 0x00); }
void Idle_PDAT_High(void) { QX560_RegisterUpdate(QX560_REG_PANEL_SIGNALS, 0x00, 0x04); }
void Idle_HSYNC_Low(void) { QX560_RegisterUpdate(QX560_REG_PANEL_SIGNALS, 0x02, 0x00); }
void Idle_HSYNC_High(void) { QX560_RegisterUpdate(QX560_REG_PANEL_SIGNALS, 0x00, 0x02); }
void Idle_VSYNC_Low(void) { QX560_RegisterUpdate(QX560_REG_PANEL_SIGNALS, 0x01, 0x00); }
void Idle_VSYNC_High(void) { QX560_RegisterUpdate(QX560_REG_PANEL_SIGNALS, 0x00, 0x01); }

// Horizontal timing in units of 8 pixels minus 1, 0 below 8 pixels; the low
// 8 bits are kept, so 2056 pixels or more wrap. The remainder is v mod 8
// (which is v itself below 8).
static u8 h_units(u16 v) { return v < 8 ? 0 : static_cast<u8>(v / 8 - 1); }
// The part of the width that the units of 8 cannot express; it goes in the register after the
// units.
static u8 h_rem(u16 v) { return static_cast<u8>(v % 8); }
// Vertical timing in lines minus 1, formed in 32 bits: 0 lines gives all ones.
static u32 v_lines(u16 v) { return static_cast<u32>(v) - 1u; }

// One register write per timing byte, in register order; the horizontal
// width and the vertical height come together.
static void write_h_pair(u8 reg, u16 v) {
  // For 804 pixels the units are 804 / 8 - 1 = 99 and the remainder is 4, which stands for (99 +
  // 1) * 8 + 4.
  LCD_RegisterWrite(reg, h_units(v));
  LCD_RegisterWrite(static_cast<u8>(reg + 1), h_rem(v));
}

// An 800 by 480 panel writes 99 and 0 for the width, then 479 (0x01DF) as 0xDF and 0x01 for the
// height.
void LCD_HorizontalWidth_VerticalHeight(u16 WX, u16 HY) {
  write_h_pair(QX560_REG_H_WIDTH, WX);
  // The cast keeps the low 16 bits, so a height of 0 is written as 0xFFFF.
  QX560_RegisterWrite16(QX560_REG_V_HEIGHT, static_cast<u16>(v_lines(HY)));
}
void LCD_Horizontal_Non_Display(u16 WX) { write_h_pair(QX560_REG_H_NON_DISPLAY, WX); }
// The HSYNC start and pulse width have no remainder register, so they are rounded down to a
// multiple of 8: 20 pixels gives 1, which means 16. Anything below 8 is written as 0, the same as
// 8.
void LCD_HSYNC_Start_Position(u16 WX) { LCD_RegisterWrite(QX560_REG_HSYNC_START, h_units(WX)); }
void LCD_HSYNC_Pulse_Width(u16 WX) { LCD_RegisterWrite(QX560_REG_HSYNC_WIDTH, h_units(WX)); }
void LCD_Vertical_Non_Display(u16 HY) { QX560_RegisterWrite16(QX560_REG_V_NON_DISPLAY, static_cast<u16>(v_lines(HY))); }
// The VSYNC values are one byte each: 256 lines gives 255, 257 wraps to 0, and 0 lines gives 255.
void LCD_VSYNC_Start_Position(u16 HY) { LCD_RegisterWrite(QX560_REG_VSYNC_START, static_cast<u8>(v_lines(HY))); }
void LCD_VSYNC_Pulse_Width(u16 HY) { LCD_RegisterWrite(QX560_REG_VSYNC_WIDTH, static_cast<u8>(v_lines(HY))); }

// Unlike the timing values, image widths and positions have nothing subtracted: a width of 800
// (0x320) is written as 0x20 and 0x03.
void Main_Image_Start_Address(u32 Addr) { QX560_RegisterWrite32(QX560_REG_MAIN_IMAGE_ADDR, Addr); }
void Main_Image_Width(u16 WX) { QX560_RegisterWrite16(QX560_REG_MAIN_IMAGE_WIDTH, WX); }
void Main_Window_Start_XY(u16 WX, u16 HY) { QX560_RegisterWriteXY(QX560_REG_MAIN_WINDOW_XY, WX, HY); }
// The display start is where the window appears on the screen, while PIP_Window_Image_Start_XY
// picks the point in the source image from which it is filled. Both take X first, then Y.
void PIP_Display_Start_XY(u16 WX, u16 HY) { QX560_RegisterWriteXY(QX560_REG_PIP_DISPLAY_XY, WX, HY); }
void PIP_Image_Start_Address(u32 Addr) { QX560_RegisterWrite32(QX560_REG_PIP_IMAGE_ADDR, Addr); }
void PIP_Image_Width(u16 WX) { QX560_RegisterWrite16(QX560_REG_PIP_IMAGE_WIDTH, WX); }
void PIP_Window_Image_Start_XY(u16 WX, u16 HY) { QX560_RegisterWriteXY(QX560_REG_PIP_WINDOW_XY, WX, HY); }
void PIP_Window_Width_Height(u16 WX, u16 HY) { QX560_RegisterWriteXY(QX560_REG_PIP_WINDOW_WH, WX, HY); }
