/*
 * Draws two test patterns from filled rectangles and streams a picture through a window set to its
 * size. The picture's bytes are joined into 16-bit pixels and sent row by row.
 */
#include "qx560_demo.h"

#include "qx560.h"

void Display_picture(unsigned short x, unsigned short y, unsigned short w, unsigned short h,
                     const unsigned char* bmp) {
  Graphic_Mode();
  Active_Window_XY(x, y);
  Active_Window_WH(w, h);
  Goto_Pixel_XY(x, y);
  LCD_CmdWrite(0x04);
  int p = 0;
  for (u16 j = 0; j < h; j++) {
    for (u16 i = 0; i < w; i++) {
      const u8 a = bmp[p];
      const u8 b = bmp[p + 1];
      const u16 color = static_cast<u16>(a * 256 + b);
      // The FIFO takes 32 words after it reports not full.
      if (i % 32 == 0) Check_Mem_WR_FIFO_not_Full();
      LCD_DataWrite_Pixel(color);
      p += 2;
    }
  }
  // Queued pixels must land before the window changes, or they could be placed by the full-panel
  // window.
  Check_Mem_WR_FIFO_Empty();
  Active_Window_XY(0, 0);
  Active_Window_WH(LCD_XSIZE_TFT, LCD_YSIZE_TFT);
}

void GRAY_32(void) {
  for (u16 i = 0; i < 32; i++) {
    // The level i fills red and blue directly and green doubled: 16 gives 0x8000 | 0x0400 | 0x0010
    // = 0x8410.
    QX560_DrawSquare_Fill(0, static_cast<u16>(GRAY_BAR_H * i), LCD_XSIZE_TFT - 1,
                          static_cast<u16>(GRAY_BAR_H * (i + 1)), static_cast<u32>((i << 11) | (i << 6) | i));
  }
}

void WB_block(void) {
  const int v = WB_CELL_W, h = WB_CELL_H;
  const int x = LCD_XSIZE_TFT / v, y = LCD_YSIZE_TFT / h;
  for (int n = 0; n < y; n++) {
    for (int i = 0; i < x; i++) {
      const u32 colour = ((i % 2) == (n % 2)) ? 0xFFFF : 0x0000;
      QX560_DrawSquare_Fill(static_cast<u16>(i * v), static_cast<u16>(n * h), static_cast<u16>((i + 1) * v - 1),
                            static_cast<u16>((n + 1) * h), colour);
    }
  }
}
