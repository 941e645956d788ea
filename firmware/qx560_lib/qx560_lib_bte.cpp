// Block transfer operations: each loads what its transfer needs, starts the
// engine, feeds the data words where the microcontroller is the source and
// returns with the engine idle.
#include "qx560_lib.h"

// The address and width describe the image in memory, and x and y give the corner of the window
// inside it. The window's size is not set here: it comes from BTE_Window_Size, once per transfer
// for source and destination alike.
static void s0_setup_16bpp(u32 addr, u16 width, u16 x, u16 y) {
  BTE_S0_Color_16bpp();
  BTE_S0_Memory_Start_Address(addr);
  BTE_S0_Image_Width(width);
  BTE_S0_Window_Start_XY(x, y);
}

// Same layout as s0_setup_16bpp, for the second source. BTE_PNG does not use it, because that
// operation needs another S1 pixel format.
static void s1_setup_16bpp(u32 addr, u16 width, u16 x, u16 y) {
  BTE_S1_Color_16bpp();
  BTE_S1_Memory_Start_Address(addr);
  BTE_S1_Image_Width(width);
  BTE_S1_Window_Start_XY(x, y);
}

// Each transfer in this group goes through here, so a change to the destination format here
// reaches the colour expansions and the solid fill as well as the copies.
static void destination_setup(u32 addr, u16 width, u16 x, u16 y) {
  BTE_Destination_Color_16bpp();
  BTE_Destination_Memory_Start_Address(addr);
  BTE_Destination_Image_Width(width);
  BTE_Destination_Window_Start_XY(x, y);
}

// The raster operation is the low 8 bits of the caller's code (the register
// setter keeps bits 3:0 of them).
static void rop(unsigned int ROP_Code) { BTE_ROP_Code(static_cast<u8>(ROP_Code & 0xFF)); }

// Any value other than 0 or 1 writes nothing, so the engine keeps the pattern size selected
// before.
static void pattern_format(u8 P_8x8_or_16x16) {
  if (P_8x8_or_16x16 == 0) Pattern_Format_8X8();
  if (P_8x8_or_16x16 == 1) Pattern_Format_16X16();
}

// Cuts, does not convert: a 24-bit red of 0xFF0000 becomes 0x0000, so callers must pass a colour
// already packed as RGB565.
static u16 rgb565(u32 colour) { return static_cast<u16>(colour & 0xFFFF); }
// Takes the low byte as it stands: 0xF800 becomes 0x00, so the 8-bit expansions need a colour
// already packed as RGB332.
static u8 rgb332(u32 colour) { return static_cast<u8>(colour & 0xFF); }

// The engine has been started with the transfer loaded: feed `words_per_row`
// words a row for Y_H rows, then wait until the FIFO has drained and the
// engine is idle.
static void host_stream(u16 words_per_row, u16 Y_H, const unsigned short* data) {
  // Selected once, before the loops: the words that follow are written without another command in
  // between.
  LCD_CmdWrite(0x04);
  for (u16 i = 0; i < Y_H; i++) {
    for (u16 j = 0; j < words_per_row; j++) {
      // The wait stands before each word because the host can write faster than the engine takes
      // the words out of the FIFO.
      Check_Mem_WR_FIFO_not_Full();
      // The pointer runs straight on from row to row, so the data must be packed without padding.
      // With 4 words a row and 3 rows it reads exactly 12 words; a zero count reads none.
      LCD_DataWrite_Pixel(*data++);
    }
  }
  // The order matters: an empty FIFO shows that the words were taken, not that the engine has
  // finished with them, so the busy wait comes last.
  Check_Mem_WR_FIFO_Empty();
  Check_BTE_Busy();
}

// No source and no raster operation are loaded; the colour alone supplies the pixels. It is
// already 16 bits wide, so it needs no rgb565 cut.
void BTE_Solid_Fill(u32 Des_Addr, u16 Des_W, u16 XDes, u16 YDes, u16 color, u16 X_W, u16 Y_H) {
  destination_setup(Des_Addr, Des_W, XDes, YDes);
  BTE_Window_Size(X_W, Y_H);
  Foreground_color_65k(color);
  BTE_Operation_Code(12);
  BTE_Enable();
  Check_BTE_Busy();
}

// Both sources are loaded whatever the raster operation, so S1 needs valid arguments too. As only
// bits 3:0 of the code count, 0x1C and 0x0C choose the same operation.
void QX560_BTE_Memory_Copy(u32 S0_Addr, u16 S0_W, u16 XS0, u16 YS0, u32 S1_Addr, u16 S1_W, u16 XS1, u16 YS1,
                           u32 Des_Addr, u16 Des_W, u16 XDes, u16 YDes, unsigned int ROP_Code, u16 X_W, u16 Y_H) {
  s0_setup_16bpp(S0_Addr, S0_W, XS0, YS0);
  s1_setup_16bpp(S1_Addr, S1_W, XS1, YS1);
  destination_setup(Des_Addr, Des_W, XDes, YDes);
  rop(ROP_Code);
  BTE_Operation_Code(2);
  BTE_Window_Size(X_W, Y_H);
  BTE_Enable();
  Check_BTE_Busy();
}

// The key colour travels in the background colour register and is still there after the call, so
// later code that relies on that register must load it again.
void QX560_BTE_Memory_Copy_Chroma_key(u32 S0_Addr, u16 S0_W, u16 XS0, u16 YS0, u32 Des_Addr, u16 Des_W, u16 XDes,
                                      u16 YDes, u32 Background_color, u16 X_W, u16 Y_H) {
  Background_color_65k(rgb565(Background_color));
  s0_setup_16bpp(S0_Addr, S0_W, XS0, YS0);
  destination_setup(Des_Addr, Des_W, XDes, YDes);
  BTE_Operation_Code(5);
  BTE_Window_Size(X_W, Y_H);
  BTE_Enable();
  Check_BTE_Busy();
}

// The pattern is read from S0, and X_W and Y_H give the area to cover, not the size of the
// pattern.
void QX560_BTE_Pattern_Fill(u8 P_8x8_or_16x16, u32 S0_Addr, u16 S0_W, u16 XS0, u16 YS0, u32 Des_Addr, u16 Des_W,
                            u16 XDes, u16 YDes, unsigned int ROP_Code, u16 X_W, u16 Y_H) {
  pattern_format(P_8x8_or_16x16);
  s0_setup_16bpp(S0_Addr, S0_W, XS0, YS0);
  destination_setup(Des_Addr, Des_W, XDes, YDes);
  rop(ROP_Code);
  BTE_Operation_Code(6);
  BTE_Window_Size(X_W, Y_H);
  BTE_Enable();
  Check_BTE_Busy();
}

// Differs from the plain pattern fill in the key colour, loaded through the background register,
// and in the operation code, 7 instead of 6.
void QX560_BTE_Pattern_Fill_With_Chroma_key(u8 P_8x8_or_16x16, u32 S0_Addr, u16 S0_W, u16 XS0, u16 YS0,
                                            u32 Des_Addr, u16 Des_W, u16 XDes, u16 YDes, unsigned int ROP_Code,
                                            u32 Background_color, u16 X_W, u16 Y_H) {
  Background_color_65k(rgb565(Background_color));
  pattern_format(P_8x8_or_16x16);
  s0_setup_16bpp(S0_Addr, S0_W, XS0, YS0);
  destination_setup(Des_Addr, Des_W, XDes, YDes);
  rop(ROP_Code);
  BTE_Operation_Code(7);
  BTE_Window_Size(X_W, Y_H);
  BTE_Enable();
  Check_BTE_Busy();
}

// The one-bit source of the memory colour expansions: 8-bit units, as wide
// as the destination image, from row 0.
static void s0_setup_expansion(u32 S0_Addr, u16 Des_W, u16 XS0) {
  BTE_S0_Color_8bpp();
  BTE_S0_Memory_Start_Address(S0_Addr);
  BTE_S0_Image_Width(Des_W);
  BTE_S0_Window_Start_XY(XS0, 0);
}

void QX560_BTE_Memory_Copy_ColorExpansion_8(u32 S0_Addr, u16 XS0, u32 Des_Addr, u16 Des_W, u16 XDes, u16 YDes,
                                            u16 X_W, u16 Y_H, u32 Foreground_color, u32 Background_color) {
  Foreground_color_256(rgb332(Foreground_color));
  Background_color_256(rgb332(Background_color));
  // The expansions give the raster register a fixed value, which is why the caller passes no ROP
  // code: 7 here with the 8-bit source, 15 where the host sends 16-bit words.
  BTE_ROP_Code(7);
  s0_setup_expansion(S0_Addr, Des_W, XS0);
  destination_setup(Des_Addr, Des_W, XDes, YDes);
  BTE_Operation_Code(14);
  BTE_Window_Size(X_W, Y_H);
  BTE_Enable();
  Check_BTE_Busy();
}

// Takes no background colour and leaves that register as it was; code 15 replaces the 14 of the
// two-colour expansion.
void QX560_BTE_Memory_Copy_ColorExpansion_Chroma_key_8(u32 S0_Addr, u16 XS0, u32 Des_Addr, u16 Des_W, u16 XDes,
                                                       u16 YDes, u16 X_W, u16 Y_H, u32 Foreground_color) {
  Foreground_color_256(rgb332(Foreground_color));
  BTE_ROP_Code(7);
  s0_setup_expansion(S0_Addr, Des_W, XS0);
  destination_setup(Des_Addr, Des_W, XDes, YDes);
  BTE_Operation_Code(15);
  BTE_Window_Size(X_W, Y_H);
  BTE_Enable();
  Check_BTE_Busy();
}

void QX560_BTE_MCU_Write_MCU_16bit(u32 S1_Addr, u16 S1_W, u16 XS1, u16 YS1, u32 Des_Addr, u16 Des_W, u16 XDes,
                                   u16 YDes, unsigned int ROP_Code, u16 X_W, u16 Y_H, const unsigned short* data) {
  s1_setup_16bpp(S1_Addr, S1_W, XS1, YS1);
  destination_setup(Des_Addr, Des_W, XDes, YDes);
  BTE_Window_Size(X_W, Y_H);
  rop(ROP_Code);
  BTE_Operation_Code(0);
  // The start comes before the data because the host is the source. The waits at the end of
  // host_stream take the place of the lone busy check used by the memory transfers.
  BTE_Enable();
  BTE_S0_Color_16bpp();  // the words written take the place of S0
  host_stream(X_W, Y_H, data);
}

// Neither S1 nor a raster operation is loaded. The data must hold X_W * Y_H words, one for each
// pixel, including those of the key colour.
void QX560_BTE_MCU_Write_Chroma_key_MCU_16bit(u32 Des_Addr, u16 Des_W, u16 XDes, u16 YDes, u32 Background_color,
                                              u16 X_W, u16 Y_H, const unsigned short* data) {
  Background_color_65k(rgb565(Background_color));
  destination_setup(Des_Addr, Des_W, XDes, YDes);
  BTE_Window_Size(X_W, Y_H);
  BTE_Operation_Code(4);
  BTE_Enable();
  BTE_S0_Color_16bpp();
  host_stream(X_W, Y_H, data);
}

// One bit a pixel, 16 pixels a word: X_W / 16 words a row. A width that is
// not a multiple of 16 sends nothing for the remainder.
void QX560_BTE_MCU_Write_ColorExpansion_MCU_16bit(u32 Des_Addr, u16 Des_W, u16 XDes, u16 YDes, u16 X_W, u16 Y_H,
                                                  u32 Foreground_color, u32 Background_color,
                                                  const unsigned short* data) {
  // The two host-fed expansions make this call; the pixel streams above leave the setting as they
  // find it.
  RGB_16b_16bpp();
  Foreground_color_65k(rgb565(Foreground_color));
  Background_color_65k(rgb565(Background_color));
  BTE_ROP_Code(15);
  destination_setup(Des_Addr, Des_W, XDes, YDes);
  BTE_Window_Size(X_W, Y_H);
  BTE_Operation_Code(8);
  BTE_Enable();
  // For X_W 32 and Y_H 10 this sends 2 words a row, 20 in total, where a pixel stream of that size
  // would send 320.
  host_stream(static_cast<u16>(X_W / 16), Y_H, data);
}

void QX560_BTE_MCU_Write_ColorExpansion_Chroma_key_MCU_16bit(u32 Des_Addr, u16 Des_W, u16 XDes, u16 YDes, u16 X_W,
                                                             u16 Y_H, u32 Foreground_color,
                                                             const unsigned short* data) {
  RGB_16b_16bpp();
  Foreground_color_65k(rgb565(Foreground_color));
  BTE_ROP_Code(15);
  destination_setup(Des_Addr, Des_W, XDes, YDes);
  BTE_Window_Size(X_W, Y_H);
  BTE_Operation_Code(9);
  BTE_Enable();
  host_stream(static_cast<u16>(X_W / 16), Y_H, data);
}

// One alpha value serves the whole window. It must be loaded before BTE_Enable, since the engine
// works with what its registers hold at the start.
void BTE_Alpha_Blending(u32 S0_Addr, u16 S0_W, u16 XS0, u16 YS0, u32 S1_Addr, u16 S1_W, u16 XS1, u16 YS1,
                        u32 Des_Addr, u16 Des_W, u16 XDes, u16 YDes, u16 X_W, u16 Y_H, u8 alpha) {
  s0_setup_16bpp(S0_Addr, S0_W, XS0, YS0);
  s1_setup_16bpp(S1_Addr, S1_W, XS1, YS1);
  destination_setup(Des_Addr, Des_W, XDes, YDes);
  BTE_Window_Size(X_W, Y_H);
  BTE_Operation_Code(10);
  BTE_Alpha_Blending_Effect(alpha);
  BTE_Enable();
  Check_BTE_Busy();
}

#if QX560_HAS_BTE_PNG
// As the alpha blending, with the alpha of every pixel taken from S1.
void BTE_PNG(u32 S0_Addr, u16 S0_W, u16 XS0, u16 YS0, u32 S1_Addr, u16 S1_W, u16 XS1, u16 YS1, u32 Des_Addr,
             u16 Des_W, u16 XDes, u16 YDes, u16 X_W, u16 Y_H) {
  s0_setup_16bpp(S0_Addr, S0_W, XS0, YS0);
  // Loaded by hand instead of through s1_setup_16bpp, which would select the format without alpha.
  // The operation code is the same 10 as in BTE_Alpha_Blending, so this format is what sets the
  // two apart.
  BTE_S1_Color_16bit_Alpha();
  BTE_S1_Memory_Start_Address(S1_Addr);
  BTE_S1_Image_Width(S1_W);
  BTE_S1_Window_Start_XY(XS1, YS1);
  destination_setup(Des_Addr, Des_W, XDes, YDes);
  BTE_Window_Size(X_W, Y_H);
  BTE_Operation_Code(10);
  BTE_Enable();
  Check_BTE_Busy();
}
#endif
