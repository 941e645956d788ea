#include "touch.h"

#include <math.h>
#include <stdlib.h>

#include "24cxx.h"
#include "delay.h"
#include "font.h"
#include "ft5206.h"
#include "qx560_lib.h"
#include "stm32f4xx_gpio.h"
#include "stm32f4xx_rcc.h"
#include "tp_convert.h"

_m_tp_dev tp_dev = {
    TP_Init, TP_Scan, TP_Adjust, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, 0, 0.0f, 0.0f, 0, 0, 0,
};

u8 CMD_RDX = 0XD0;
u8 CMD_RDY = 0X90;

// ================================================================ resistive path

void TP_Write_Byte(u8 num) {
  for (u8 count = 0; count < 8; count++) {
    if (num & 0x80)
      TDIN = 1;
    else
      TDIN = 0;
    num = static_cast<u8>(num << 1);
    TCLK = 0;
    delay_us(1);
    TCLK = 1;  // the converter takes the bit on the rising edge
  }
}

u16 TP_Read_AD(u8 CMD) {
  u16 Num = 0;
  TCLK = 0;
  TDIN = 0;
  TCS = 0;
  TP_Write_Byte(CMD);
  delay_us(6);  // conversion time
  // One clock for the converter's busy bit before the data.
  TCLK = 0;
  delay_us(1);
  TCLK = 1;
  delay_us(1);
  TCLK = 0;
  for (u8 count = 0; count < 16; count++) {
    Num = static_cast<u16>(Num << 1);
    TCLK = 0;
    delay_us(1);
    TCLK = 1;
    if (DOUT) Num++;
  }
  Num >>= 4;  // the 12-bit result sits in the top bits
  TCS = 1;
  return Num;
}

u16 TP_Read_XOY(u8 xy) {
  u16 buf[READ_TIMES];
  u16 sum = 0;
  u16 temp;
  for (u16 i = 0; i < READ_TIMES; i++) buf[i] = TP_Read_AD(xy);
  for (u16 i = 0; i < READ_TIMES - 1; i++) {
    for (u16 j = i + 1; j < READ_TIMES; j++) {
      if (buf[i] > buf[j]) {
        temp = buf[i];
        buf[i] = buf[j];
        buf[j] = temp;
      }
    }
  }
  // The lowest and the highest conversion are dropped.
  for (u16 i = LOST_VAL; i < READ_TIMES - LOST_VAL; i++) sum = static_cast<u16>(sum + buf[i]);
  return static_cast<u16>(sum / (READ_TIMES - 2 * LOST_VAL));
}

u8 TP_Read_XY(u16* x, u16* y) {
  u16 xtemp, ytemp;
  xtemp = TP_Read_XOY(CMD_RDX);
  ytemp = TP_Read_XOY(CMD_RDY);
  *x = xtemp;
  *y = ytemp;
  return 1;
}

u8 TP_Read_XY2(u16* x, u16* y) {
  u16 x1, y1;
  u16 x2, y2;
  u8 flag;
  flag = TP_Read_XY(&x1, &y1);
  if (flag == 0) return 0;
  flag = TP_Read_XY(&x2, &y2);
  if (flag == 0) return 0;
  if (abs(x2 - x1) < ERR_RANGE && abs(y2 - y1) < ERR_RANGE) {
    *x = static_cast<u16>((x1 + x2) / 2);
    *y = static_cast<u16>((y1 + y2) / 2);
    return 1;
  }
  return 0;
}

// Raw reading to screen pixels: off + fac x raw, product and sum each rounded
// to single precision, then truncated; a negative result gives 0.
static u16 tp_map(u16 raw, float fac, short off) {
  const float product = fac * static_cast<float>(raw);
  const float sum = product + static_cast<float>(off);
  return static_cast<u16>(tp_float_to_u32(sum));
}

u8 TP_Scan(u8 tp) {
  if (PEN == 0) {
    if (tp) {
      TP_Read_XY2(&tp_dev.x[0], &tp_dev.y[0]);
    } else if (TP_Read_XY2(&tp_dev.x[0], &tp_dev.y[0])) {
      tp_dev.x[0] = tp_map(tp_dev.x[0], tp_dev.xfac, tp_dev.xoff);
      tp_dev.y[0] = tp_map(tp_dev.y[0], tp_dev.yfac, tp_dev.yoff);
    }
    if ((tp_dev.sta & TP_PRES_DOWN) == 0) {
      tp_dev.sta = TP_PRES_DOWN | TP_CATH_PRES;
      tp_dev.x[4] = tp_dev.x[0];  // the press-down point
      tp_dev.y[4] = tp_dev.y[0];
    }
  } else {
    if (tp_dev.sta & TP_PRES_DOWN) {
      tp_dev.sta &= ~(1 << 7);  // released: keep the last position once
    } else {
      tp_dev.x[4] = 0;
      tp_dev.y[4] = 0;
      tp_dev.x[0] = 0xffff;
      tp_dev.y[0] = 0xffff;
    }
  }
  return tp_dev.sta & TP_PRES_DOWN;
}

// ================================================================ calibration

void TP_Drow_Touch_Point(u16 x, u16 y, u16 color) {
  QX560_DrawLine(static_cast<u16>(x - 12), y, static_cast<u16>(x + 13), y, color);
  QX560_DrawLine(x, static_cast<u16>(y - 12), x, static_cast<u16>(y + 13), color);
  QX560_DrawCircle(x, y, 6, color);
}

void TP_Draw_Big_Point(u16 x, u16 y, u16 color) { QX560_DrawCircle_Fill(x, y, 1, color); }

void TP_Save_Adjdata(void) {
  s32 temp;
  temp = tp_float_to_s32(tp_dev.xfac * 100000000.0f);
  AT24CXX_WriteLenByte(SAVE_ADDR_BASE, static_cast<u32>(temp), 4);
  temp = tp_float_to_s32(tp_dev.yfac * 100000000.0f);
  AT24CXX_WriteLenByte(SAVE_ADDR_BASE + 4, static_cast<u32>(temp), 4);
  AT24CXX_WriteLenByte(SAVE_ADDR_BASE + 8, static_cast<u16>(tp_dev.xoff), 2);
  AT24CXX_WriteLenByte(SAVE_ADDR_BASE + 10, static_cast<u16>(tp_dev.yoff), 2);
  AT24CXX_WriteOneByte(SAVE_ADDR_BASE + 12, tp_dev.touchtype);
  // The marker goes last: an interrupted save leaves no valid block.
  AT24CXX_WriteOneByte(SAVE_ADDR_BASE + 13, 0X0A);
}

static void tp_set_commands(void) {
  if (tp_dev.touchtype) {
    CMD_RDX = 0X90;
    CMD_RDY = 0XD0;
  } else {
    CMD_RDX = 0XD0;
    CMD_RDY = 0X90;
  }
}

u8 TP_Get_Adjdata(void) {
  s32 tempfac;
  tempfac = AT24CXX_ReadOneByte(SAVE_ADDR_BASE + 13);
  if (tempfac != 0X0A) return 0;
  tempfac = static_cast<s32>(AT24CXX_ReadLenByte(SAVE_ADDR_BASE, 4));
  tp_dev.xfac = static_cast<float>(tempfac) / 100000000.0f;
  tempfac = static_cast<s32>(AT24CXX_ReadLenByte(SAVE_ADDR_BASE + 4, 4));
  tp_dev.yfac = static_cast<float>(tempfac) / 100000000.0f;
  tp_dev.xoff = static_cast<short>(AT24CXX_ReadLenByte(SAVE_ADDR_BASE + 8, 2));
  tp_dev.yoff = static_cast<short>(AT24CXX_ReadLenByte(SAVE_ADDR_BASE + 10, 2));
  tp_dev.touchtype = AT24CXX_ReadOneByte(SAVE_ADDR_BASE + 12);
  tp_set_commands();
  return 1;
}

static const char* const TP_REMIND_MSG_TBL =
    "Please use the stylus click the cross on the screen.The cross will always move until the screen adjustment "
    "is completed.";

void TP_Adj_Info_Show(u16 x0, u16 y0, u16 x1, u16 y1, u16 x2, u16 y2, u16 x3, u16 y3, u16 fac) {
  QX560_Print_Internal_Font_String(40, 100, Red, White, "x1:");
  QX560_Print_Internal_Font_String(120, 100, Red, White, "y1:");
  QX560_Print_Internal_Font_String(40, 120, Red, White, "x2:");
  QX560_Print_Internal_Font_String(120, 120, Red, White, "y2:");
  QX560_Print_Internal_Font_String(40, 140, Red, White, "x3:");
  QX560_Print_Internal_Font_String(120, 140, Red, White, "y3:");
  QX560_Print_Internal_Font_String(40, 160, Red, White, "x4:");
  QX560_Print_Internal_Font_String(120, 160, Red, White, "y4:");
  QX560_Print_Internal_Font_String(40, 180, Red, White, "fac is:");
  LCD_ShowNum(64, 100, x0, 4, 16);
  LCD_ShowNum(144, 100, y0, 4, 16);
  LCD_ShowNum(64, 120, x1, 4, 16);
  LCD_ShowNum(144, 120, y1, 4, 16);
  LCD_ShowNum(64, 140, x2, 4, 16);
  LCD_ShowNum(144, 140, y2, 4, 16);
  LCD_ShowNum(64, 160, x3, 4, 16);
  LCD_ShowNum(144, 160, y3, 4, 16);
  LCD_ShowNum(96, 180, fac, 3, 16);
}

// Distance of two raw taps: the square root, in double precision, of the sum
// of the squared differences (32-bit unsigned), truncated; low 16 bits.
static u16 tp_tap_distance(const u16* a, const u16* b) {
  u32 tem1 = static_cast<u32>(abs(a[0] - b[0]));
  u32 tem2 = static_cast<u32>(abs(a[1] - b[1]));
  tem1 *= tem1;
  tem2 *= tem2;
  return static_cast<u16>(tp_double_to_u32(sqrt(static_cast<double>(tem1 + tem2))));
}

// The ratio as the read-out shows it (times 100, three digits shown). An
// infinite ratio (one distance 0) shows the largest three-digit number, one
// that is not a number (both 0) shows 0.
static u16 tp_ratio_readout(double fac) {
  if (isinf(fac)) return 999;
  return static_cast<u16>(tp_double_to_u32(fac * 100.0));
}

void TP_Adjust(void) {
  u16 pos_temp[4][2] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
  u8 cnt = 0;
  u16 d1, d2;
  double fac = 0;
  u16 outtime = 0;
  // Pair tests: the distances T[a]-T[b] and T[c]-T[d] must agree to 5 %.
  static const u8 pair_tests[3][4] = {
      {0, 1, 2, 3},  // top edge, bottom edge
      {0, 2, 1, 3},  // left edge, right edge
      {1, 2, 0, 3},  // the two diagonals
  };
  QX560_DrawSquare_Fill(0, 0, TP_SCREEN_W, TP_SCREEN_H, White);
  QX560_Print_Internal_Font_String(0, 40, Red, White, TP_REMIND_MSG_TBL);
  TP_Drow_Touch_Point(20, 20, Red);
  tp_dev.sta = 0;
  tp_dev.xfac = 0;
  while (1) {
    tp_dev.scan(1);
    // A captured press whose pen has been lifted since.
    if ((tp_dev.sta & 0xc0) == TP_CATH_PRES) {
      outtime = 0;
      tp_dev.sta &= ~(1 << 6);
      pos_temp[cnt][0] = tp_dev.x[0];
      pos_temp[cnt][1] = tp_dev.y[0];
      cnt++;
      switch (cnt) {
        case 1:
          TP_Drow_Touch_Point(20, 20, White);
          TP_Drow_Touch_Point(TP_SCREEN_W - 20, 20, Red);
          break;
        case 2:
          TP_Drow_Touch_Point(TP_SCREEN_W - 20, 20, White);
          TP_Drow_Touch_Point(20, TP_SCREEN_H - 20, Red);
          break;
        case 3:
          TP_Drow_Touch_Point(20, TP_SCREEN_H - 20, White);
          TP_Drow_Touch_Point(TP_SCREEN_W - 20, TP_SCREEN_H - 20, Red);
          break;
        case 4: {
          bool failed = false;
          for (u8 k = 0; k < 3 && !failed; k++) {
            d1 = tp_tap_distance(pos_temp[pair_tests[k][0]], pos_temp[pair_tests[k][1]]);
            d2 = tp_tap_distance(pos_temp[pair_tests[k][2]], pos_temp[pair_tests[k][3]]);
            const float ratio = static_cast<float>(d1) / static_cast<float>(d2);
            fac = ratio;
            if (fac < 0.95 || fac > 1.05 || (k == 0 && (d1 == 0 || d2 == 0))) failed = true;
          }
          if (failed) {
            cnt = 0;
            TP_Drow_Touch_Point(TP_SCREEN_W - 20, TP_SCREEN_H - 20, White);
            TP_Drow_Touch_Point(20, 20, Red);
            TP_Adj_Info_Show(pos_temp[0][0], pos_temp[0][1], pos_temp[1][0], pos_temp[1][1], pos_temp[2][0],
                             pos_temp[2][1], pos_temp[3][0], pos_temp[3][1], tp_ratio_readout(fac));
            continue;
          }
          // The fit puts tap 0 on (20, 20), tap 1 on x = W - 20 and tap 2 on
          // y = H - 20, in single precision, each result stored at once.
          tp_dev.xfac = static_cast<float>(TP_SCREEN_W - 40) /
                        static_cast<float>(static_cast<int>(pos_temp[1][0]) - static_cast<int>(pos_temp[0][0]));
          {
            const float product =
                tp_dev.xfac * static_cast<float>(static_cast<int>(pos_temp[1][0]) + static_cast<int>(pos_temp[0][0]));
            const float difference = static_cast<float>(TP_SCREEN_W) - product;
            tp_dev.xoff = static_cast<short>(tp_float_to_s32(difference / 2.0f));
          }
          tp_dev.yfac = static_cast<float>(TP_SCREEN_H - 40) /
                        static_cast<float>(static_cast<int>(pos_temp[2][1]) - static_cast<int>(pos_temp[0][1]));
          {
            const float product =
                tp_dev.yfac * static_cast<float>(static_cast<int>(pos_temp[2][1]) + static_cast<int>(pos_temp[0][1]));
            const float difference = static_cast<float>(TP_SCREEN_H) - product;
            tp_dev.yoff = static_cast<short>(tp_float_to_s32(difference / 2.0f));
          }
          const s32 xint = tp_float_to_s32(tp_dev.xfac);
          const s32 yint = tp_float_to_s32(tp_dev.yfac);
          if (xint > 2 || xint < -2 || yint > 2 || yint < -2) {
            // Implausible: try the other assignment of the converter's
            // channels to the axes.
            cnt = 0;
            TP_Drow_Touch_Point(TP_SCREEN_W - 20, TP_SCREEN_H - 20, White);
            TP_Drow_Touch_Point(20, 20, Red);
            QX560_Print_Internal_Font_String(40, 26, Red, White, "TP Need readjust!");
            tp_dev.touchtype = !tp_dev.touchtype;
            tp_set_commands();
            continue;
          }
          QX560_DrawSquare_Fill(0, 0, TP_SCREEN_W, TP_SCREEN_H, White);
          QX560_Print_Internal_Font_String(35, 110, Red, White, "Touch Screen Adjust OK!");
          delay_ms(1000);
          TP_Save_Adjdata();
          QX560_DrawSquare_Fill(0, 0, TP_SCREEN_W, TP_SCREEN_H, White);
          return;
        }
      }
    }
    delay_ms(10);
    outtime++;
    if (outtime > 1000) {
      // No tap for about 10 s: keep a stored calibration if there is one.
      TP_Get_Adjdata();
      break;
    }
  }
}

// ================================================================ glyphs

void LCD_ShowChar(u16 x, u16 y, u8 num, u8 size, u8 mode) {
  u8 temp;
  const u16 y0 = y;
  const u16 csize = static_cast<u16>((size / 8 + ((size % 8) ? 1 : 0)) * (size / 2));
  // The tables hold the printable characters only.
  if (num < ' ' || num > '~') return;
  num = static_cast<u8>(num - ' ');
  for (u16 t = 0; t < csize; t++) {
    if (size == 12)
      temp = asc2_1206[num][t];
    else if (size == 16)
      temp = asc2_1608[num][t];
    else if (size == 24)
      temp = asc2_2412[num][t];
    else
      return;
    for (u8 t1 = 0; t1 < 8; t1++) {
      if (temp & 0x80)
        QX560_DrawLine(x, y, x, y, Red);
      else if (mode == 0)
        QX560_DrawLine(x, y, x, y, White);
      temp = static_cast<u8>(temp << 1);
      y++;
      if (y >= TP_SCREEN_H) return;
      if ((y - y0) == size) {
        // Column complete: the rest of this byte lies below the glyph.
        y = y0;
        x++;
        if (x >= TP_SCREEN_W) return;
        break;
      }
    }
  }
}

u32 LCD_Pow(u8 m, u8 n) {
  u32 result = 1;
  while (n--) result *= m;
  return result;
}

void LCD_ShowNum(u16 x, u16 y, u32 num, u8 len, u8 size) {
  u8 temp;
  u8 enshow = 0;
  for (u8 t = 0; t < len; t++) {
    const u8 e = static_cast<u8>(len - t - 1);
    // A 32-bit number has ten digits; higher positions hold 0.
    temp = e >= 10 ? 0 : static_cast<u8>((num / LCD_Pow(10, e)) % 10);
    const u16 cx = static_cast<u16>(x + (size / 2) * t);
    if (enshow == 0 && t < (len - 1)) {
      if (temp == 0) {
        LCD_ShowChar(cx, y, ' ', size, 0);
        continue;
      }
      enshow = 1;
    }
    LCD_ShowChar(cx, y, static_cast<u8>(temp + '0'), size, 0);
  }
}

// ================================================================ start-up

#if FT5426

u8 TP_Init(void) {
  FT5206_Init();
  tp_dev.scan = FT5206_Scan;
  return 0;
}

#elif KP4406

// The KP4406 driver is a module of its own, linked into the image whose panel
// carries that controller.
u8 KP4406_Init(void);
u8 KP4406_Scan(u8 mode);

u8 TP_Init(void) {
  KP4406_Init();
  tp_dev.scan = KP4406_Scan;
  return 0;
}

#elif GT911 || GT1151
#error "touch: this firmware has no driver for the GT911 or GT1151 controller"

#else

// The calibration runs before the application switches the display on and
// sets up its frame; after the bring-up the output is off and the canvas and
// windows are as the controller's reset left them. So the first start shows
// the touch code's screen itself: the panel's frame at address 0 in 16 bits
// per pixel (the frame the application sets up again afterwards), writes
// confined to the top-left TP_SCREEN_W x TP_SCREEN_H (the long prompt wraps
// inside it), and the output on, so that the operator sees the crosses.
static void tp_show_calibration_screen(void) {
  Select_Main_Window_16bpp();
  Main_Image_Start_Address(0);
  Main_Image_Width(LCD_XSIZE_TFT);
  Main_Window_Start_XY(0, 0);
  Canvas_Image_Start_address(0);
  Canvas_image_width(LCD_XSIZE_TFT);
  Active_Window_XY(0, 0);
  Active_Window_WH(TP_SCREEN_W, TP_SCREEN_H);
  Display_ON();
}

// Resistive panel: converter pins, one reading, then the stored calibration
// or, on the first start, the calibration screens.
u8 TP_Init(void) {
  GPIO_InitTypeDef GPIO_InitStructure;
  RCC_AHB1PeriphClockCmd(RCC_AHB1Periph_GPIOB | RCC_AHB1Periph_GPIOC | RCC_AHB1Periph_GPIOF, ENABLE);

  GPIO_InitStructure.GPIO_Pin = GPIO_Pin_1 | GPIO_Pin_2;  // PEN, DOUT
  GPIO_InitStructure.GPIO_Mode = GPIO_Mode_IN;
  GPIO_InitStructure.GPIO_OType = GPIO_OType_PP;
  GPIO_InitStructure.GPIO_Speed = GPIO_Speed_100MHz;
  GPIO_InitStructure.GPIO_PuPd = GPIO_PuPd_UP;
  GPIO_Init(GPIOB, &GPIO_InitStructure);

  GPIO_InitStructure.GPIO_Pin = GPIO_Pin_0;  // TCLK
  GPIO_InitStructure.GPIO_Mode = GPIO_Mode_OUT;
  GPIO_Init(GPIOB, &GPIO_InitStructure);

  GPIO_InitStructure.GPIO_Pin = GPIO_Pin_13;  // TCS
  GPIO_Init(GPIOC, &GPIO_InitStructure);

  GPIO_InitStructure.GPIO_Pin = GPIO_Pin_11;  // TDIN
  GPIO_Init(GPIOF, &GPIO_InitStructure);

  TP_Read_XY(&tp_dev.x[0], &tp_dev.y[0]);
  AT24CXX_Init();
  if (TP_Get_Adjdata()) return 0;
  tp_show_calibration_screen();
  QX560_DrawSquare_Fill(0, 0, TP_SCREEN_W, TP_SCREEN_H, White);
  TP_Adjust();
  TP_Save_Adjdata();
  TP_Get_Adjdata();
  return 1;
}

#endif
