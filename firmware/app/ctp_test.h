// The touch-drawing test of the test application: a white surface with a
// clear button labelled "RST" in the top-right corner, on which up to five
// touch points draw strokes in their own colours. Shared by both modules;
// what differs is read from the profile:
// - the touch source: the 1024x600 module scans through tp_dev.scan (its
//   FT5206-family driver), the 480x272 module polls its GT9147 directly
//   (tp_dev.scan there stays the resistive scan of the calibration);
// - the stroke radius: 1 on 1024x600, 2 on 480x272.
// The clear button is the corner X > LCD_XSIZE_TFT - 40, Y < 24 where the
// label is printed.
#pragma once
#include "qx560_lib.h"
#include "touch.h"

#if TFT480272
#define CTP_STROKE_SIZE 2
#else
#define CTP_STROKE_SIZE 1
#endif
#define CTP_RST_X (LCD_XSIZE_TFT - 40)  // X of the "RST" label; the button is X > CTP_RST_X, Y < 24

// Stroke colour of touch points 0 to 4.
extern const u16 POINT_COLOR_TBL[CT_MAX_TOUCH];

// Clears the drawing surface and draws the clear button.
void Load_Drow_Dialog(void);
// A thick line of filled circles of radius `size` from (x1, y1) to (x2, y2);
// nothing when any coordinate is below `size`.
void lcd_draw_bline(u16 x1, u16 y1, u16 x2, u16 y2, u8 size, u16 color);
// The touch-drawing test: never returns.
void ctp_test(void);
