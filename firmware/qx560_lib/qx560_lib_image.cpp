// Image writes from microcontroller memory through the memory data port.
// Inside the active window the controller advances the write position by
// itself, so a whole image is one stream after one selection of the port.
#include "qx560_lib.h"

// Graphic mode, the image's rectangle as active window, the write position
// at its corner, the memory data port selected.
static void image_head(u16 x, u16 y, u16 w, u16 h) {
  Graphic_Mode();
  Active_Window_XY(x, y);
  Active_Window_WH(w, h);
  Goto_Pixel_XY(x, y);
  LCD_CmdWrite(0x04);
}

// `units` bytes a pixel, each after a wait for room in the write FIFO.
static void stream_bytes(u16 w, u16 h, u8 units, const unsigned char* data) {
  for (u16 i = 0; i < h; i++) {
    for (u16 j = 0; j < w; j++) {
      for (u8 k = 0; k < units; k++) {
        Check_Mem_WR_FIFO_not_Full();
        LCD_DataWrite(*data++);
      }
    }
  }
  Check_Mem_WR_FIFO_Empty();
}

// `units` words a pixel, each after a wait for room in the write FIFO.
static void stream_words(u16 w, u16 h, u8 units, const unsigned short* data) {
  for (u16 i = 0; i < h; i++) {
    for (u16 j = 0; j < w; j++) {
      for (u8 k = 0; k < units; k++) {
        Check_Mem_WR_FIFO_not_Full();
        LCD_DataWrite_Pixel(*data++);
      }
    }
  }
  Check_Mem_WR_FIFO_Empty();
}

void MPU8_8bpp_Memory_Write(u16 x, u16 y, u16 w, u16 h, const unsigned char* data) {
  image_head(x, y, w, h);
  stream_bytes(w, h, 1, data);
}

void MPU8_16bpp_Memory_Write(u16 x, u16 y, u16 w, u16 h, const unsigned char* data) {
  image_head(x, y, w, h);
  stream_bytes(w, h, 2, data);
}

void MPU8_24bpp_Memory_Write(u16 x, u16 y, u16 w, u16 h, const unsigned char* data) {
  image_head(x, y, w, h);
  stream_bytes(w, h, 3, data);
}

void MPU16_16bpp_Memory_Write(u16 x, u16 y, u16 w, u16 h, const unsigned short* data) {
  image_head(x, y, w, h);
  stream_words(w, h, 1, data);
}

void MPU16_24bpp_Mode1_Memory_Write(u16 x, u16 y, u16 w, u16 h, const unsigned short* data) {
  image_head(x, y, w, h);
  // Two pixels in three words; an odd last pixel of a row is not sent.
  const u16 groups = static_cast<u16>(w / 2);
  for (u16 i = 0; i < h; i++) {
    for (u16 j = 0; j < groups; j++) {
      for (u8 k = 0; k < 3; k++) {
        LCD_DataWrite_Pixel(*data++);
        Check_Mem_WR_FIFO_not_Full();
      }
    }
  }
  Check_Mem_WR_FIFO_Empty();
}

void MPU16_24bpp_Mode2_Memory_Write(u16 x, u16 y, u16 w, u16 h, const unsigned short* data) {
  image_head(x, y, w, h);
  stream_words(w, h, 2, data);
}

// RGB565 from a byte pair stored low byte first.
static u16 pair_word(const unsigned char* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }

void MPU_Memory_Write_Window_8bit(u16 x, u16 y, u16 w, u16 h, const unsigned char* data) {
  image_head(x, y, w, h);
  for (u16 i = 0; i < h; i++) {
    for (u16 j = 0; j < w; j++) {
      // Once every 32 pixels: the FIFO takes 32 words after reporting room.
      if ((j % 32) == 0) Check_Mem_WR_FIFO_not_Full();
      LCD_DataWrite_Pixel(pair_word(data));
      data += 2;
    }
  }
  Check_Mem_WR_FIFO_Empty();
  Active_Window_XY(0, 0);
  Active_Window_WH(LCD_XSIZE_TFT, LCD_YSIZE_TFT);
}

void MPU_Memory_Write_Pixel_8bit(u16 x, u16 y, u16 w, u16 h, const unsigned char* data) {
  Graphic_Mode();
  for (u16 i = 0; i < h; i++) {
    for (u16 j = 0; j < w; j++) {
      Goto_Pixel_XY(static_cast<u16>(x + j), static_cast<u16>(y + i));
      LCD_CmdWrite(0x04);
      LCD_DataWrite_Pixel(pair_word(data));
      data += 2;
    }
  }
  Check_Mem_WR_FIFO_Empty();
}
