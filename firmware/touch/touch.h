// Touch input: the touch record shared by the touch drivers and the
// application, the resistive panel's converter path with its filtered
// sampling, the four-point calibration kept in the EEPROM, and the bitmap
// glyphs of the calibration read-out.
//
// Build switches select the capacitive controller the touch start-up serves
// (at most one is 1; each is 0 when the build does not define it). With none
// set the start-up is the resistive one, which calibrates on the first start.
#pragma once
#include "sys.h"

#ifndef FT5426
#define FT5426 0
#endif
#ifndef GT911
#define GT911 0
#endif
#ifndef GT1151
#define GT1151 0
#endif
#ifndef KP4406
#define KP4406 0
#endif

#if (FT5426 + GT911 + GT1151 + KP4406) > 1
#error "touch: at most one capacitive controller switch may be 1"
#endif

#define TP_PRES_DOWN 0x80  // sta bit 7: a pen or finger is down now
#define TP_CATH_PRES 0x40  // sta bit 6: a press was captured; cleared by the consumer
#define CT_MAX_TOUCH 5     // touch points held in the record

// The touch code's screen: what the calibration fills and places its crosses
// in, and the bounds of the glyph drawing.
#if TFT1024600
#define TP_SCREEN_W 1024
#define TP_SCREEN_H 600
#elif TFT480272
#define TP_SCREEN_W 320
#define TP_SCREEN_H 240
#else
#error "touch: no screen size for this panel profile"
#endif

typedef struct {
  u8 (*init)(void);     // touch start-up
  u8 (*scan)(u8);       // one poll of the touch hardware into this record
  void (*adjust)(void);  // resistive calibration
  u16 x[CT_MAX_TOUCH];  // screen pixels (raw converter values in raw mode)
  u16 y[CT_MAX_TOUCH];
  // Bit 7 TP_PRES_DOWN, bit 6 TP_CATH_PRES, bit 5 unused; capacitive scans:
  // bit i = point i holds a valid touch.
  u8 sta;
  // Resistive calibration: screen = fac x raw + off, per axis.
  float xfac;
  float yfac;
  short xoff;
  short yoff;
  // 0: X is read with 0xD0 and Y with 0x90; non-zero: exchanged.
  u8 touchtype;
} _m_tp_dev;

extern _m_tp_dev tp_dev;

// ---------------------------------------------------------------- resistive path
// Converter wires; they are also the touch I2C bus (TCLK, TDIN) and the
// capacitive controller's reset (TCS) and interrupt (PEN) lines.
#define PEN PBin(1)     // low while the panel is touched
#define DOUT PBin(2)    // data out of the converter
#define TDIN PFout(11)  // data into the converter
#define TCLK PBout(0)   // serial clock
#define TCS PCout(13)   // chip select, active low

#define READ_TIMES 5  // conversions per filtered reading
#define LOST_VAL 1    // readings dropped at each end of the sorted conversions
#define ERR_RANGE 50  // a double reading must agree to less than this per axis

extern u8 CMD_RDX;  // converter command of the X axis (0xD0, or 0x90 when exchanged)
extern u8 CMD_RDY;  // converter command of the Y axis

void TP_Write_Byte(u8 num);
u16 TP_Read_AD(u8 CMD);
// Five conversions, sorted; the mean of the middle three, remainder dropped.
u16 TP_Read_XOY(u8 xy);
// Filtered X, then filtered Y; always 1.
u8 TP_Read_XY(u16* x, u16* y);
// Two readings that agree: their means, and 1; otherwise 0 and nothing stored.
u8 TP_Read_XY2(u16* x, u16* y);
// `tp` 0: calibrated screen pixels, else raw values. Returns sta & TP_PRES_DOWN.
u8 TP_Scan(u8 tp);

// ---------------------------------------------------------------- calibration
// EEPROM block: xfac (40-43) and yfac (44-47) times 100000000 as s32, xoff
// (48-49), yoff (50-51), touchtype (52), marker 0x0A (53); little-endian.
#define SAVE_ADDR_BASE 40

void TP_Drow_Touch_Point(u16 x, u16 y, u16 color);
void TP_Draw_Big_Point(u16 x, u16 y, u16 color);
void TP_Save_Adjdata(void);
// 1 when a valid block was loaded; 0 leaves tp_dev and the commands alone.
u8 TP_Get_Adjdata(void);
// Calibration screens until success or about 10 s without a tap.
void TP_Adjust(void);
void TP_Adj_Info_Show(u16 x0, u16 y0, u16 x1, u16 y1, u16 x2, u16 y2, u16 x3, u16 y3, u16 fac);

// ---------------------------------------------------------------- glyphs
// One glyph in Red (mode 0: on White, else transparent). Characters outside
// 0x20-0x7E and sizes other than 12, 16 and 24 draw nothing.
void LCD_ShowChar(u16 x, u16 y, u8 num, u8 size, u8 mode);
u32 LCD_Pow(u8 m, u8 n);
// `num` in `len` decimal positions, leading zeros as blanks; the last
// position is always a digit. Positions beyond the tenth are blanks.
void LCD_ShowNum(u16 x, u16 y, u32 num, u8 len, u8 size);

// ---------------------------------------------------------------- start-up
// 1024x600 (FT5426): starts the capacitive controller and installs its scan;
// returns 0. Resistive: returns 1 when it calibrated, 0 when a stored
// calibration was loaded.
u8 TP_Init(void);
