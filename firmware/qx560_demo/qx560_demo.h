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

// Writes the w x h picture at bmp (RGB565, high byte first) with its
// top-left corner at (x, y), then makes the whole panel the active window.
void Display_picture(unsigned short x, unsigned short y, unsigned short w, unsigned short h,
                     const unsigned char* bmp);
// 32 grey bars 25 lines high, black to 0xFFDF.
void GRAY_32(void);
// 8 x 8 black and white cells, white at the top left.
void WB_block(void);
