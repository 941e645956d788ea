// The display controller's graphics library: bring-up (hardware reset,
// start-up check, PLLs, SDRAM, panel interface and timing), image writes
// from microcontroller memory, block transfers, geometry drawing, composite
// shapes, text and cursors, colour bar, PIP windows, PWM outputs and power
// modes. Every operation is a sequence of register-layer calls; the
// drawing, block-transfer and text operations return with the engine idle.
//
// Conventions of the whole library:
// - coordinates, sizes, radii and widths are u16; sums and differences
//   formed from them wrap at 16 bits; nothing is clipped to the panel;
// - colour arguments are 32-bit values of which an operation working in 65k
//   colours uses only the low 16 bits as RGB565 (0xFFFFFF draws 0xFFFF);
// - selector arguments (on/off, PIP number, divider code, cursor number,
//   font size, enlargement, background mode, alignment, arc number) act only
//   on the values an operation lists; any other value leaves that setting as
//   it was.
//
// This header also carries the build profile: the panel and crystal
// switches and the panel macros. The build defines the switches it selects
// (for example TFT1024600=1 XI_10M=1); every switch not defined is 0.
#pragma once

#include "qx560.h"

// ---------------------------------------------------------------- profile

#ifndef TFT480272
#define TFT480272 0
#endif
#ifndef TFT800480
#define TFT800480 0
#endif
#ifndef TFT1024600
#define TFT1024600 0
#endif
#ifndef TFT1024768
#define TFT1024768 0
#endif

#ifndef XI_4M
#define XI_4M 0
#endif
#ifndef XI_8M
#define XI_8M 0
#endif
#ifndef XI_10M
#define XI_10M 0
#endif
#ifndef XI_12M
#define XI_12M 0
#endif

#if (TFT480272 + TFT800480 + TFT1024600 + TFT1024768) != 1
#error "build profile: set exactly one panel switch (TFT480272, TFT800480, TFT1024600, TFT1024768) to 1"
#endif
#if (XI_4M + XI_8M + XI_10M + XI_12M) != 1
#error "build profile: set exactly one crystal switch (XI_4M, XI_8M, XI_10M, XI_12M) to 1"
#endif

#if TFT800480
#error "build profile TFT800480: this firmware has no panel timing or panel signals for an 800x480 panel"
#endif
#if TFT1024768
#error "build profile TFT1024768: this firmware has no panel timing or panel signals for a 1024x768 panel"
#endif
#if XI_4M
#error "build profile XI_4M: this firmware has no PLL parameters for a 4 MHz crystal"
#endif
#if XI_8M
#error "build profile XI_8M: this firmware has no PLL parameters for an 8 MHz crystal"
#endif
#if XI_12M
#error "build profile XI_12M: this firmware has no PLL parameters for a 12 MHz crystal"
#endif

// Panel macros: sizes in pixels and lines; horizontal timing in pixel
// clocks, vertical timing in lines. The back porch is written as the
// non-display period, the front porch as the sync start position.
//
// Panel signals (QX560_PANEL_*): 1 selects the falling pixel-clock edge and
// active-high HSYNC, VSYNC and DE, 0 the rising edge and active-low signals.
//
// PLL scheme: the memory and core clocks are QX560_PLL_CLOCK_FACTOR times
// the pixel clock before the clamps. The 480x272 module has a clock scheme
// of its own, chosen by its panel switch (its build still names its crystal
// switch, XI_10M).
#if TFT1024600
#define LCD_XSIZE_TFT 1024
#define LCD_YSIZE_TFT 600
#define LCD_HBPD 88
#define LCD_HFPD 40
#define LCD_HSPW 10
#define LCD_VBPD 32
#define LCD_VFPD 3
#define LCD_VSPW 10
#define QX560_PANEL_PCLK_FALLING 1
#define QX560_PANEL_HSYNC_HIGH_ACTIVE 1
#define QX560_PANEL_VSYNC_HIGH_ACTIVE 1
#define QX560_PANEL_DE_HIGH_ACTIVE 1
#define QX560_PLL_CLOCK_FACTOR 3
// The bring-up prints the bus check twice on the console.
#define QX560_INIT_BUS_CHECK 1
// Alpha blending with a per-pixel alpha in source 1.
#define QX560_HAS_BTE_PNG 1
#elif TFT480272
#define LCD_XSIZE_TFT 480
#define LCD_YSIZE_TFT 272
#define LCD_HBPD 35
#define LCD_HFPD 8
#define LCD_HSPW 4
#define LCD_VBPD 12
#define LCD_VFPD 8
#define LCD_VSPW 4
#define QX560_PANEL_PCLK_FALLING 0
#define QX560_PANEL_HSYNC_HIGH_ACTIVE 0
#define QX560_PANEL_VSYNC_HIGH_ACTIVE 1
#define QX560_PANEL_DE_HIGH_ACTIVE 0
#define QX560_PLL_CLOCK_FACTOR 2
#define QX560_INIT_BUS_CHECK 0
#define QX560_HAS_BTE_PNG 0
#endif

// Memory, core and pixel clocks in MHz; 0 until QX560_PLL_Initial sets
// them (1024x600: 100, 100, 45; 480x272: 18, 18, 9).
extern unsigned char MCLK;
extern unsigned char CCLK;
extern unsigned char SCLK;

// ---------------------------------------------------------------- colours

#define White 0xFFFF
#define Black 0x0000
#define Grey 0x8410
#define Red 0xF800
#define Green 0x07E0
#define Blue 0x001F
#define Blue2 0x051F
#define Magenta 0xF81F
#define Cyan 0x7FFF
#define Yellow 0xFFE0

// 256 colours, RGB332 (RRRGGGBB).
#define color256_black 0x00
#define color256_white 0xFF
#define color256_red 0xE0
#define color256_green 0x1C
#define color256_blue 0x03
#define color256_yellow 0xFC
#define color256_cyan 0x1F
#define color256_purple 0xE3
#define color256_grey 0x92

// 65k colours, RGB565.
#define color65k_black 0x0000
#define color65k_white 0xFFFF
#define color65k_red 0xF800
#define color65k_green 0x07E0
#define color65k_blue 0x001F
#define color65k_yellow 0xFFE0
#define color65k_cyan 0x07FF
#define color65k_purple 0xF81F
#define color65k_grey 0x8410

// 16M colours, 0x00RRGGBB.
#define color16M_black 0x00000000
#define color16M_white 0x00FFFFFF
#define color16M_red 0x00FF0000
#define color16M_green 0x0000FF00
#define color16M_blue 0x000000FF
#define color16M_yellow 0x00FFFF00
#define color16M_cyan 0x0000FFFF
#define color16M_purple 0x00FF00FF
#define color16M_grey 0x00808080

// ---------------------------------------------------------------- bring-up

// Reset pulse, start-up check, PLLs, SDRAM and panel set-up; the display
// output stays off. Runs once, after Parallel_Init.
void QX560_Init(void);
// Pulses the reset line PG15 (active low) and leaves it high.
void QX560_HW_Reset(void);
// Waits until the controller runs (status bit 1 clear) with its PLL enable
// bit set, writing 0x80 to register 0x01 while that bit reads 0 and
// resetting the controller on every fifth poll that finds it not running.
void System_Check_Temp(void);
// PLLs, SDRAM for MCLK, panel set-up.
void QX560_initial(void);
// Chooses SCLK, MCLK, CCLK from the panel timing and programs the PLLs.
void QX560_PLL_Initial(void);
// SDRAM set-up with the refresh interval for a memory clock of `mclk` MHz;
// waits until the SDRAM is ready. A clock of 0 is taken as 1 MHz.
void QX560_SDRAM_initail(u8 mclk);
// Panel interface, signals and timing of the profile; XY addressing, 16 bpp.
void Set_LCD_Panel(void);

// ---------------------------------------------------------------- image writes
// The image goes into the rectangle (x, y, w, h), row by row. The format
// writers leave the active window at that rectangle; the caller chooses the
// host bus width and host data format that match the data beforehand.

void MPU8_8bpp_Memory_Write(u16 x, u16 y, u16 w, u16 h, const unsigned char* data);
void MPU8_16bpp_Memory_Write(u16 x, u16 y, u16 w, u16 h, const unsigned char* data);
void MPU8_24bpp_Memory_Write(u16 x, u16 y, u16 w, u16 h, const unsigned char* data);
void MPU16_16bpp_Memory_Write(u16 x, u16 y, u16 w, u16 h, const unsigned short* data);
// Sends w / 2 groups of three words a row.
void MPU16_24bpp_Mode1_Memory_Write(u16 x, u16 y, u16 w, u16 h, const unsigned short* data);
void MPU16_24bpp_Mode2_Memory_Write(u16 x, u16 y, u16 w, u16 h, const unsigned short* data);
// RGB565 as byte pairs, low byte first; restores the full-panel active window.
void MPU_Memory_Write_Window_8bit(u16 x, u16 y, u16 w, u16 h, const unsigned char* data);
// RGB565 as byte pairs, low byte first; sets the write position for every
// pixel and leaves the active window alone.
void MPU_Memory_Write_Pixel_8bit(u16 x, u16 y, u16 w, u16 h, const unsigned char* data);

// ---------------------------------------------------------------- block transfers
// Sources and destination are 16 bpp images in SDRAM (start address, width
// in pixels, window corner); the window is X_W x Y_H pixels. The chroma key
// is loaded as the background colour. Colour expansions from the
// microcontroller send X_W / 16 words a row.

void BTE_Solid_Fill(u32 Des_Addr, u16 Des_W, u16 XDes, u16 YDes, u16 color, u16 X_W, u16 Y_H);
void QX560_BTE_Memory_Copy(u32 S0_Addr, u16 S0_W, u16 XS0, u16 YS0, u32 S1_Addr, u16 S1_W, u16 XS1, u16 YS1,
                           u32 Des_Addr, u16 Des_W, u16 XDes, u16 YDes, unsigned int ROP_Code, u16 X_W, u16 Y_H);
void QX560_BTE_Memory_Copy_Chroma_key(u32 S0_Addr, u16 S0_W, u16 XS0, u16 YS0, u32 Des_Addr, u16 Des_W, u16 XDes,
                                      u16 YDes, u32 Background_color, u16 X_W, u16 Y_H);
void QX560_BTE_Pattern_Fill(u8 P_8x8_or_16x16, u32 S0_Addr, u16 S0_W, u16 XS0, u16 YS0, u32 Des_Addr, u16 Des_W,
                            u16 XDes, u16 YDes, unsigned int ROP_Code, u16 X_W, u16 Y_H);
void QX560_BTE_Pattern_Fill_With_Chroma_key(u8 P_8x8_or_16x16, u32 S0_Addr, u16 S0_W, u16 XS0, u16 YS0,
                                            u32 Des_Addr, u16 Des_W, u16 XDes, u16 YDes, unsigned int ROP_Code,
                                            u32 Background_color, u16 X_W, u16 Y_H);
// Source: one bit a pixel at 8 bits per unit, image width Des_W, from row 0.
void QX560_BTE_Memory_Copy_ColorExpansion_8(u32 S0_Addr, u16 XS0, u32 Des_Addr, u16 Des_W, u16 XDes, u16 YDes,
                                            u16 X_W, u16 Y_H, u32 Foreground_color, u32 Background_color);
void QX560_BTE_Memory_Copy_ColorExpansion_Chroma_key_8(u32 S0_Addr, u16 XS0, u32 Des_Addr, u16 Des_W, u16 XDes,
                                                       u16 YDes, u16 X_W, u16 Y_H, u32 Foreground_color);
void QX560_BTE_MCU_Write_MCU_16bit(u32 S1_Addr, u16 S1_W, u16 XS1, u16 YS1, u32 Des_Addr, u16 Des_W, u16 XDes,
                                   u16 YDes, unsigned int ROP_Code, u16 X_W, u16 Y_H, const unsigned short* data);
void QX560_BTE_MCU_Write_Chroma_key_MCU_16bit(u32 Des_Addr, u16 Des_W, u16 XDes, u16 YDes, u32 Background_color,
                                              u16 X_W, u16 Y_H, const unsigned short* data);
void QX560_BTE_MCU_Write_ColorExpansion_MCU_16bit(u32 Des_Addr, u16 Des_W, u16 XDes, u16 YDes, u16 X_W, u16 Y_H,
                                                  u32 Foreground_color, u32 Background_color,
                                                  const unsigned short* data);
void QX560_BTE_MCU_Write_ColorExpansion_Chroma_key_MCU_16bit(u32 Des_Addr, u16 Des_W, u16 XDes, u16 YDes, u16 X_W,
                                                             u16 Y_H, u32 Foreground_color,
                                                             const unsigned short* data);
void BTE_Alpha_Blending(u32 S0_Addr, u16 S0_W, u16 XS0, u16 YS0, u32 S1_Addr, u16 S1_W, u16 XS1, u16 YS1,
                        u32 Des_Addr, u16 Des_W, u16 XDes, u16 YDes, u16 X_W, u16 Y_H, u8 alpha);
#if QX560_HAS_BTE_PNG
void BTE_PNG(u32 S0_Addr, u16 S0_W, u16 XS0, u16 YS0, u32 S1_Addr, u16 S1_W, u16 XS1, u16 YS1, u32 Des_Addr,
             u16 Des_W, u16 XDes, u16 YDes, u16 X_W, u16 Y_H);
#endif

// ---------------------------------------------------------------- geometry

void QX560_DrawLine(u16 X1, u16 Y1, u16 X2, u16 Y2, u32 LineColor);
void QX560_DrawTriangle(u16 X1, u16 Y1, u16 X2, u16 Y2, u16 X3, u16 Y3, u32 TriangleColor);
void QX560_DrawTriangle_Fill(u16 X1, u16 Y1, u16 X2, u16 Y2, u16 X3, u16 Y3, u32 ForegroundColor);
void QX560_DrawQuadrilateral(u16 X1, u16 Y1, u16 X2, u16 Y2, u16 X3, u16 Y3, u16 X4, u16 Y4, u32 ForegroundColor);
void QX560_DrawQuadrilateral_Fill(u16 X1, u16 Y1, u16 X2, u16 Y2, u16 X3, u16 Y3, u16 X4, u16 Y4,
                                  u32 ForegroundColor);
void QX560_DrawPentagon(u16 X1, u16 Y1, u16 X2, u16 Y2, u16 X3, u16 Y3, u16 X4, u16 Y4, u16 X5, u16 Y5,
                        u32 ForegroundColor);
void QX560_DrawPentagon_Fill(u16 X1, u16 Y1, u16 X2, u16 Y2, u16 X3, u16 Y3, u16 X4, u16 Y4, u16 X5, u16 Y5,
                             u32 ForegroundColor);
void QX560_DrawCircle(u16 XCenter, u16 YCenter, u16 R, u32 CircleColor);
void QX560_DrawCircle_Fill(u16 XCenter, u16 YCenter, u16 R, u32 ForegroundColor);
void QX560_DrawEllipse(u16 XCenter, u16 YCenter, u16 X_R, u16 Y_R, u32 EllipseColor);
void QX560_DrawEllipse_Fill(u16 XCenter, u16 YCenter, u16 X_R, u16 Y_R, u32 ForegroundColor);
void QX560_DrawLeftDownCurve(u16 XCenter, u16 YCenter, u16 X_R, u16 Y_R, u32 CurveColor);
void QX560_DrawLeftUpCurve(u16 XCenter, u16 YCenter, u16 X_R, u16 Y_R, u32 CurveColor);
void QX560_DrawRightUpCurve(u16 XCenter, u16 YCenter, u16 X_R, u16 Y_R, u32 CurveColor);
void QX560_DrawRightDownCurve(u16 XCenter, u16 YCenter, u16 X_R, u16 Y_R, u32 CurveColor);
void QX560_DrawLeftDownCurve_Fill(u16 XCenter, u16 YCenter, u16 X_R, u16 Y_R, u32 ForegroundColor);
void QX560_DrawLeftUpCurve_Fill(u16 XCenter, u16 YCenter, u16 X_R, u16 Y_R, u32 ForegroundColor);
void QX560_DrawRightUpCurve_Fill(u16 XCenter, u16 YCenter, u16 X_R, u16 Y_R, u32 ForegroundColor);
void QX560_DrawRightDownCurve_Fill(u16 XCenter, u16 YCenter, u16 X_R, u16 Y_R, u32 ForegroundColor);
// Dir 0 left-down, 1 left-up, 2 right-up, 3 right-down; any other: nothing.
void QX560_SelectDrawCurve(u16 XCenter, u16 YCenter, u16 X_R, u16 Y_R, u32 CurveColor, u16 Dir);
void QX560_SelectDrawCurve_Fill(u16 XCenter, u16 YCenter, u16 X_R, u16 Y_R, u32 CurveColor, u16 Dir);
void QX560_DrawSquare(u16 X1, u16 Y1, u16 X2, u16 Y2, u32 SquareColor);
void QX560_DrawSquare_Fill(u16 X1, u16 Y1, u16 X2, u16 Y2, u32 ForegroundColor);
void QX560_DrawCircleSquare(u16 X1, u16 Y1, u16 X2, u16 Y2, u16 X_R, u16 Y_R, u32 CircleSquareColor);
void QX560_DrawCircleSquare_Fill(u16 X1, u16 Y1, u16 X2, u16 Y2, u16 X_R, u16 Y_R, u32 ForegroundColor);

// ---------------------------------------------------------------- composite shapes
// The width variants fill the figure grown by Width in the outline colour,
// then the figure itself in ForegroundColor.

void QX560_DrawCircle_Width(u16 XCenter, u16 YCenter, u16 R, u32 CircleColor, u32 ForegroundColor, u16 Width);
void QX560_DrawEllipse_Width(u16 XCenter, u16 YCenter, u16 X_R, u16 Y_R, u32 EllipseColor, u32 ForegroundColor,
                             u16 Width);
void QX560_DrawSquare_Width(u16 X1, u16 Y1, u16 X2, u16 Y2, u32 SquareColor, u32 ForegroundColor, u16 Width);
void QX560_DrawCircleSquare_Width(u16 X1, u16 Y1, u16 X2, u16 Y2, u16 X_R, u16 Y_R, u32 CircleSquareColor,
                                  u32 ForegroundColor, u16 Width);
void QX560_DrawTriangle_Frame(u16 X1, u16 Y1, u16 X2, u16 Y2, u16 X3, u16 Y3, u32 TriangleColor,
                              u32 ForegroundColor);
// Width copies of the line, stacked downwards (at most 45 degrees from
// horizontal) or to the right (steeper).
void QX560_DrawLine_Width(u16 X1, u16 Y1, u16 X2, u16 Y2, u32 LineColor, u16 Width);
// Returns 1 and draws nothing when the top (YCenter - H) would lie above line 0.
u8 QX560_DrawCylinder(u16 XCenter, u16 YCenter, u16 X_R, u16 Y_R, u16 H, u32 CylinderColor, u32 ForegroundColor);
void QX560_DrawQuadrangular(u16 X1, u16 Y1, u16 X2, u16 Y2, u16 X3, u16 Y3, u16 X4, u16 Y4, u16 X5, u16 Y5, u16 X6,
                            u16 Y6, u32 QuadrangularColor, u32 ForegroundColor);
// mode 0 highlights the first column, 1 the first row, other values nothing.
void QX560_MakeTable(u16 X1, u16 Y1, u16 W, u16 H, u16 Line, u16 Row, u32 TableColor, u32 ItemColor,
                     u32 ForegroundColor, u16 width1, u16 width2, u8 mode);

// ---------------------------------------------------------------- text and cursors

// Size 16, 24 or 32; XxN and YxN 1 to 4; ChromaKey 1 transparent background,
// 0 filled; Alignment 1 on, 0 off.
void QX560_Select_Internal_Font_Init(u8 Size, u8 XxN, u8 YxN, u8 ChromaKey, u8 Alignment);
void QX560_Print_Internal_Font_String(u16 x, u16 y, u32 FontColor, u32 BackGroundColor, const char* c);
// Bytes below 0xA1 come from the internal character ROM; a byte 0xA1 or
// above and the byte after it form one user-defined character. A lead byte
// directly before the terminator has no trail byte and is not written.
void QX560_Print_Outside_Font_String(u16 x, u16 y, u32 FontColor, u32 BackGroundColor, const unsigned char* c);
void QX560_Text_cursor_Init(u8 On_Off_Blinking, u16 Blinking_Time, u16 X_W, u16 Y_W);
void QX560_Enable_Text_Cursor(void);
void QX560_Disable_Text_Cursor(void);
// Cursor_Buf: the 256-byte shape, written unchanged to the cursor RAM.
void QX560_Graphic_cursor_Init(u8 Cursor_N, u8 Color1, u8 Color2, u16 X_Pos, u16 Y_Pos,
                               const unsigned char* Cursor_Buf);
void QX560_Set_Graphic_cursor_Pos(u8 Cursor_N, u16 X_Pos, u16 Y_Pos);
void QX560_Enable_Graphic_Cursor(void);
void QX560_Disable_Graphic_Cursor(void);

// ---------------------------------------------------------------- colour bar, PIP, PWM, power

void QX560_Color_Bar_ON(void);
void QX560_Color_Bar_OFF(void);
// A 16 bpp PIP window (Select_PIP 1 or 2) onto the image at PAddr.
void QX560_PIP_Init(u8 On_Off, u8 Select_PIP, u32 PAddr, u16 XP, u16 YP, u32 ImageWidth, u16 X_Dis, u16 Y_Dis,
                    u16 X_W, u16 Y_H);
void QX560_Set_DisWindowPos(u8 On_Off, u8 Select_PIP, u16 X_Dis, u16 Y_Dis);
// on_off 1 starts, 0 stops; Clock_Divided 0 to 3 is /1, /2, /4, /8. The
// prescaler is shared by both timers.
void QX560_PWM0_Init(u8 on_off, u8 Clock_Divided, u8 Prescalar, u16 Count_Buffer, u16 Compare_Buffer);
void QX560_PWM1_Init(u8 on_off, u8 Clock_Divided, u8 Prescalar, u16 Count_Buffer, u16 Compare_Buffer);
void QX560_PWM0_Duty(u16 Compare_Buffer);
void QX560_PWM1_Duty(u16 Compare_Buffer);
void QX560_Standby(void);
void QX560_Wkup_Standby(void);
void QX560_Suspend(void);
void QX560_Wkup_Suspend(void);
void QX560_SleepMode(void);
void QX560_Wkup_Sleep(void);
