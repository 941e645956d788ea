/*
 * Turns polled touch reports into coloured strokes on the display. ctp_test paints the surface,
 * polls the touch controller into tp_dev every pass and joins each point's last position to its
 * new one with lcd_draw_bline. The last positions live in a local array of ctp_test, where an X of
 * 0xFFFF means that the point has no stroke in progress.
 */
#include "ctp_test.h"

#include "delay.h"
#include "led.h"
#if TFT480272
#include "gt9147.h"
#endif

const u16 POINT_COLOR_TBL[CT_MAX_TOUCH] = {0xF800, 0x07E0, 0x001F, 0x7FFF, 0xF81F};

// One poll of this module's touch controller into tp_dev.
static inline void ctp_scan(void) {
#if TFT480272
  GT9147_Scan(0);
#else
  tp_dev.scan(0);
#endif
}

void Load_Drow_Dialog(void) {
  QX560_DrawSquare_Fill(0, 0, LCD_XSIZE_TFT, LCD_YSIZE_TFT, 0x00FFFFFF);
  QX560_Select_Internal_Font_Init(24, 1, 1, 0, 1);
  QX560_Print_Internal_Font_String(CTP_RST_X, 0, 0xF800, 0xFFFF, "RST");
}

void lcd_draw_bline(u16 x1, u16 y1, u16 x2, u16 y2, u8 size, u16 color) {
  if (x1 < size || x2 < size || y1 < size || y2 < size) return;
  int delta_x = x2 - x1;
  int delta_y = y2 - y1;
  int incx, incy;
  if (delta_x > 0) {
    incx = 1;
  } else if (delta_x == 0) {
    incx = 0;
  } else {
    incx = -1;
    delta_x = -delta_x;
  }
  if (delta_y > 0) {
    incy = 1;
  } else if (delta_y == 0) {
    incy = 0;
  } else {
    incy = -1;
    delta_y = -delta_y;
  }
  const int distance = delta_x > delta_y ? delta_x : delta_y;
  int uRow = x1, uCol = y1;
  // The strict comparisons below hold the first step back by one pass, so the start is drawn twice
  // and distance + 2 passes end on the far point. From (10, 10) to (14, 12) the centres are
  // (10,10), (10,10), (11,10), (12,11), (13,11), (14,12).
  int xerr = 0, yerr = 0;
  // distance + 2 circles: the count is wider than a coordinate, since ends
  // 65534 or more apart need more circles than a 16-bit counter can pass.
  for (u32 t = 0; t <= static_cast<u32>(distance) + 1; t++) {
    QX560_DrawCircle_Fill(static_cast<u16>(uRow), static_cast<u16>(uCol), size, color);
    xerr += delta_x;
    yerr += delta_y;
    if (xerr > distance) {
      xerr -= distance;
      uRow += incx;
    }
    if (yerr > distance) {
      yerr -= distance;
      uCol += incy;
    }
  }
}

void ctp_test(void) {
  u16 lastpos[CT_MAX_TOUCH][2];
  for (u8 t = 0; t < CT_MAX_TOUCH; t++) lastpos[t][0] = 0xFFFF;
  Load_Drow_Dialog();
  u8 i = 0;
  for (;;) {
    ctp_scan();
    for (u8 t = 0; t < CT_MAX_TOUCH; t++) {
      if ((tp_dev.sta & (1 << t)) == 0) {
        // A lifted point forgets its position, or the next touch would be joined to the old
        // stroke.
        lastpos[t][0] = 0xFFFF;
        continue;
      }
      if (tp_dev.x[t] > 0 && tp_dev.x[t] < LCD_XSIZE_TFT && tp_dev.y[t] > 0 && tp_dev.y[t] < LCD_YSIZE_TFT) {
        // The first report is its own start, which gives a dot.
        if (lastpos[t][0] == 0xFFFF) {
          lastpos[t][0] = tp_dev.x[t];
          lastpos[t][1] = tp_dev.y[t];
        }
        lcd_draw_bline(lastpos[t][0], lastpos[t][1], tp_dev.x[t], tp_dev.y[t], CTP_STROKE_SIZE,
                       POINT_COLOR_TBL[t]);
        lastpos[t][0] = tp_dev.x[t];
        lastpos[t][1] = tp_dev.y[t];
        if (tp_dev.x[t] > CTP_RST_X && tp_dev.y[t] < 24) Load_Drow_Dialog();
      }
    }
    delay_ms(5);
    i++;
    // The counter wraps at 256, so the toggle after 240 comes 16 passes later, not 20.
    if (i % 20 == 0) LED0 = !LED0;
  }
}
