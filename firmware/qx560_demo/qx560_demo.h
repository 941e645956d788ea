// Test patterns of the test application: grey bars, a checkerboard, and a
// picture streamed from flash through the controller's memory data port.
#pragma once
#include "qx560_lib.h"

// Display-memory slots for pictures and drawing layers, one 24-bit frame each.
#define Resolution (LCD_XSIZE_TFT * LCD_YSIZE_TFT)
#define Picture_1_Addr 0
#define Picture_2_Addr (LCD_XSIZE_TFT * LCD_YSIZE_TFT * 3)
#define Picture_3_Addr (LCD_XSIZE_TFT * LCD_YSIZE_TFT * 3 * 2)
#define Picture_4_Addr (LCD_XSIZE_TFT * LCD_YSIZE_TFT * 3 * 3)
#define Picture_5_Addr (LCD_XSIZE_TFT * LCD_YSIZE_TFT * 3 * 4)
#define layer1_start_addr 0
#define layer2_start_addr (LCD_XSIZE_TFT * LCD_YSIZE_TFT * 3)
#define layer3_start_addr (LCD_XSIZE_TFT * LCD_YSIZE_TFT * 3 * 2)
#define layer4_start_addr (LCD_XSIZE_TFT * LCD_YSIZE_TFT * 3 * 3)
#define layer5_start_addr (LCD_XSIZE_TFT * LCD_YSIZE_TFT * 3 * 4)
#define layer6_start_addr (LCD_XSIZE_TFT * LCD_YSIZE_TFT * 3 * 5)
#define layer7_start_addr (LCD_XSIZE_TFT * LCD_YSIZE_TFT * 3 * 6)

// Geometry of the grey bars and the checkerboard on this profile's panel:
// bar height in lines, checkerboard cell width and height in pixels.
#if TFT480272
#define GRAY_BAR_H 11
#define WB_CELL_W 48
#define WB_CELL_H 27
#else
#define GRAY_BAR_H 25
#define WB_CELL_W 128
#define WB_CELL_H 75
#endif

// Writes the w x h picture at bmp (RGB565, high byte first) with its
// top-left corner at (x, y), then makes the whole panel the active window.
void Display_picture(unsigned short x, unsigned short y, unsigned short w, unsigned short h,
                     const unsigned char* bmp);
// 32 grey bars GRAY_BAR_H lines apart across the panel, black to 0xFFDF
// (the lower ones lie below the panel's last line).
void GRAY_32(void);
// Black and white cells of WB_CELL_W x WB_CELL_H, as many as fit whole
// (8 x 8 on 1024x600, 10 x 10 on 480x272), white at the top left.
void WB_block(void);
