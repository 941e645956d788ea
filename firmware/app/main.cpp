// The test application of the 1024x600 module: bring-up, a PWM ramp under a
// caption, ten test screens stepped by KEY1, then the touch-drawing test.
#include <stdio.h>

#include "delay.h"
#include "hostbus.h"
#include "key.h"
#include "lcd_pictures.h"
#include "led.h"
#include "qx560.h"
#include "qx560_demo.h"
#include "qx560_lib.h"
#include "sys.h"
#include "touch.h"
#include "usart.h"

// Stroke colour of touch points 0 to 4.
const u16 POINT_COLOR_TBL[CT_MAX_TOUCH] = {0xF800, 0x07E0, 0x001F, 0x7FFF, 0xF81F};

// Clears the drawing surface and draws the clear button.
void Load_Drow_Dialog(void) {
  QX560_DrawSquare_Fill(0, 0, LCD_XSIZE_TFT, LCD_YSIZE_TFT, 0x00FFFFFF);
  QX560_Select_Internal_Font_Init(24, 1, 1, 0, 1);
  QX560_Print_Internal_Font_String(984, 0, 0xF800, 0xFFFF, "RST");
}

// A thick line of filled circles of radius `size`.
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
  int xerr = 0, yerr = 0;
  for (u16 t = 0; t <= distance + 1; t++) {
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

// The touch-drawing test: never returns.
void ctp_test(void) {
  u16 lastpos[CT_MAX_TOUCH][2];
  for (u8 t = 0; t < CT_MAX_TOUCH; t++) lastpos[t][0] = 0xFFFF;
  Load_Drow_Dialog();
  u8 i = 0;
  for (;;) {
    tp_dev.scan(0);
    for (u8 t = 0; t < CT_MAX_TOUCH; t++) {
      if ((tp_dev.sta & (1 << t)) == 0) {
        lastpos[t][0] = 0xFFFF;
        continue;
      }
      if (tp_dev.x[t] > 0 && tp_dev.x[t] < LCD_XSIZE_TFT && tp_dev.y[t] > 0 && tp_dev.y[t] < LCD_YSIZE_TFT) {
        if (lastpos[t][0] == 0xFFFF) {
          lastpos[t][0] = tp_dev.x[t];
          lastpos[t][1] = tp_dev.y[t];
        }
        lcd_draw_bline(lastpos[t][0], lastpos[t][1], tp_dev.x[t], tp_dev.y[t], 1, POINT_COLOR_TBL[t]);
        lastpos[t][0] = tp_dev.x[t];
        lastpos[t][1] = tp_dev.y[t];
        if (tp_dev.x[t] > (LCD_XSIZE_TFT - 40) && tp_dev.y[t] < 24) Load_Drow_Dialog();
      }
    }
    delay_ms(5);
    i++;
    if (i % 20 == 0) LED0 = !LED0;
  }
}

int main(void) {
  NVIC_PriorityGroupConfig(NVIC_PriorityGroup_2);
  delay_init(168);
  uart_init(115200);
  LED_Init();
  KEY_Init();
  Parallel_Init();
  printf("Parallel_Init ok:\r\n");
  QX560_Init();
  printf("QX560_Init ok:\r\n");
  tp_dev.init();
  Display_ON();
  test_FSMCIO();
  Delay_ms(50);

  Select_Main_Window_16bpp();
  Main_Image_Start_Address(0);
  Main_Image_Width(LCD_XSIZE_TFT);
  Main_Window_Start_XY(0, 0);
  Canvas_Image_Start_address(0);
  Canvas_image_width(LCD_XSIZE_TFT);
  Active_Window_XY(0, 0);
  Active_Window_WH(LCD_XSIZE_TFT, LCD_YSIZE_TFT);
  Main_Window_Start_XY(0, 0);

  // Caption and PWM1 ramp.
  QX560_DrawSquare_Fill(0, 0, LCD_XSIZE_TFT, LCD_YSIZE_TFT, 0xFFFF);
  QX560_Select_Internal_Font_Init(24, 2, 2, 1, 1);
  QX560_Print_Internal_Font_String(64, 40, 0xF800, 0xFFFF, "PWM TEST");
  for (u8 i = 0; i < 85; i++) {
    QX560_PWM1_Init(1, 0, 1, 50, static_cast<u16>(i + 10));
    delay_ms(60);
  }

  for (;;) {
    static const u32 kColours[] = {0xF800, 0x07E0, 0x001F, 0x0000, 0xFFFF, 0x8410};
    for (u32 colour : kColours) {
      QX560_DrawSquare_Fill(0, 0, LCD_XSIZE_TFT, LCD_YSIZE_TFT, colour);
      WaitKey();
    }

    QX560_DrawSquare_Fill(0, 0, LCD_XSIZE_TFT, LCD_YSIZE_TFT, 0xFFFF);
    QX560_DrawCircle(30, 30, 29, 0xF800);
    QX560_DrawCircle(30, 570, 29, 0x001F);
    QX560_DrawCircle(994, 570, 29, 0x07E0);
    QX560_DrawCircle(994, 30, 29, 0xFFE0);
    QX560_DrawSquare(0, 0, LCD_XSIZE_TFT - 1, LCD_YSIZE_TFT - 1, 0xF800);
    WaitKey();

    GRAY_32();
    WaitKey();

    WB_block();
    WaitKey();

    QX560_DrawSquare_Fill(0, 0, LCD_XSIZE_TFT, LCD_YSIZE_TFT, 0x0000);
    Display_picture(112, 60, 800, 480, gImage_smarthome800480);
    WaitKey();

    ctp_test();
  }
}
