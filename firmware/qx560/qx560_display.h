// Display output, panel timing and PIP windows (registers 0x10-0x3B): which
// PIP windows are shown and the colour depths of the main and PIP windows,
// the panel interface (clock edge, display on/off, colour bar, scan
// directions, colour order, sync polarities and idle levels), the panel
// timing, and where the main image and PIP images lie in display memory.
#pragma once
#include "qx560_access.h"

// 7 PIP1 shown, 6 PIP2 shown, 4 PIP parameter select, 3:2 main window depth.
constexpr u8 QX560_REG_WINDOW_CTRL = 0x10;
// 3:2 PIP1 depth, 1:0 PIP2 depth (00 8, 01 16, 10 24 bpp).
constexpr u8 QX560_REG_PIP_DEPTH = 0x11;
// 7 PCLK edge, 6 display on, 5 colour bar, 4 H scan, 3 V scan, 2:0 colour order.
constexpr u8 QX560_REG_PANEL_OUTPUT = 0x12;
// 7 HSYNC, 6 VSYNC, 5 DE polarity; 4:0 DE, PCLK, PDAT, HSYNC, VSYNC idle levels.
constexpr u8 QX560_REG_PANEL_SIGNALS = 0x13;

// Panel timing. Horizontal values in units of 8 pixels minus 1 (0 below 8),
// with a remainder register for the width and the non-display period;
// vertical values in lines minus 1.
constexpr u8 QX560_REG_H_WIDTH = 0x14;
constexpr u8 QX560_REG_H_WIDTH_REM = 0x15;
constexpr u8 QX560_REG_H_NON_DISPLAY = 0x16;
constexpr u8 QX560_REG_H_NON_DISPLAY_REM = 0x17;
constexpr u8 QX560_REG_HSYNC_START = 0x18;
constexpr u8 QX560_REG_HSYNC_WIDTH = 0x19;
constexpr u8 QX560_REG_V_HEIGHT = 0x1A;       // 0x1A, 0x1B
constexpr u8 QX560_REG_V_NON_DISPLAY = 0x1C;  // 0x1C, 0x1D
constexpr u8 QX560_REG_VSYNC_START = 0x1E;
constexpr u8 QX560_REG_VSYNC_WIDTH = 0x1F;

// Main image and window.
constexpr u8 QX560_REG_MAIN_IMAGE_ADDR = 0x20;   // 0x20-0x23
constexpr u8 QX560_REG_MAIN_IMAGE_WIDTH = 0x24;  // 0x24, 0x25
constexpr u8 QX560_REG_MAIN_WINDOW_XY = 0x26;    // 0x26-0x29
// PIP window selected by register 0x10 bit 4.
constexpr u8 QX560_REG_PIP_DISPLAY_XY = 0x2A;    // 0x2A-0x2D
constexpr u8 QX560_REG_PIP_IMAGE_ADDR = 0x2E;    // 0x2E-0x31
constexpr u8 QX560_REG_PIP_IMAGE_WIDTH = 0x32;   // 0x32, 0x33
constexpr u8 QX560_REG_PIP_WINDOW_XY = 0x34;     // 0x34-0x37
constexpr u8 QX560_REG_PIP_WINDOW_WH = 0x38;     // 0x38-0x3B

void Enable_PIP1(void);
void Disable_PIP1(void);
void Enable_PIP2(void);
void Disable_PIP2(void);
void Select_PIP1_Parameter(void);
void Select_PIP2_Parameter(void);
void Select_Main_Window_8bpp(void);
void Select_Main_Window_16bpp(void);
// Sets bit 3 only: bit 2 keeps its value.
void Select_Main_Window_24bpp(void);

void Select_PIP1_Window_8bpp(void);
void Select_PIP1_Window_16bpp(void);
void Select_PIP1_Window_24bpp(void);
void Select_PIP2_Window_8bpp(void);
void Select_PIP2_Window_16bpp(void);
void Select_PIP2_Window_24bpp(void);

void PCLK_Rising(void);
void PCLK_Falling(void);
void Display_ON(void);
void Display_OFF(void);
void Color_Bar_ON(void);
void Color_Bar_OFF(void);
void HSCAN_L_to_R(void);
void HSCAN_R_to_L(void);
void VSCAN_T_to_B(void);
void VSCAN_B_to_T(void);
void PDATA_Set_RGB(void);
void PDATA_Set_RBG(void);
void PDATA_Set_GRB(void);
void PDATA_Set_GBR(void);
void PDATA_Set_BRG(void);
void PDATA_Set_BGR(void);
void PDATA_IDLE_STATE(void);

void HSYNC_Low_Active(void);
void HSYNC_High_Active(void);
void VSYNC_Low_Active(void);
void VSYNC_High_Active(void);
// DE has the opposite sense: bit 5 set is active low.
void DE_Low_Active(void);
void DE_High_Active(void);
void Idle_DE_Low(void);
void Idle_DE_High(void);
void Idle_PCLK_Low(void);
void Idle_PCLK_High(void);
void Idle_PDAT_Low(void);
void Idle_PDAT_High(void);
void Idle_HSYNC_Low(void);
void Idle_HSYNC_High(void);
void Idle_VSYNC_Low(void);
void Idle_VSYNC_High(void);

// Panel timing; values that do not fit are reduced to their registers.
void LCD_HorizontalWidth_VerticalHeight(u16 WX, u16 HY);
void LCD_Horizontal_Non_Display(u16 WX);
void LCD_HSYNC_Start_Position(u16 WX);
void LCD_HSYNC_Pulse_Width(u16 WX);
void LCD_Vertical_Non_Display(u16 HY);
void LCD_VSYNC_Start_Position(u16 HY);
void LCD_VSYNC_Pulse_Width(u16 HY);

void Main_Image_Start_Address(u32 Addr);
void Main_Image_Width(u16 WX);
void Main_Window_Start_XY(u16 WX, u16 HY);
// The PIP setters write the window chosen by Select_PIP1/2_Parameter.
void PIP_Display_Start_XY(u16 WX, u16 HY);
void PIP_Image_Start_Address(u32 Addr);
void PIP_Image_Width(u16 WX);
void PIP_Window_Image_Start_XY(u16 WX, u16 HY);
void PIP_Window_Width_Height(u16 WX, u16 HY);
