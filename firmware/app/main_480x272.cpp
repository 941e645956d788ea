// The test application of the 480x272 module: bring-up with the resistive
// touch start-up (which calibrates on the first start) and the GT9147, a PWM
// ramp under a caption and a banner, ten test screens stepped by KEY1, then
// the touch-drawing test on the GT9147. The application prints nothing; the
// console carries only the touch driver's lines.
#include "ctp_test.h"
#include "delay.h"
#include "gt9147.h"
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

// Colour test in 24 bits per pixel: red, green and blue screens stepped by
// KEY1, for ever. Nothing calls it. The fill takes RGB565 values, so the
// 24-bit colour values reach the controller as their low 16 bits.
void Show(void) {
  Select_Main_Window_24bpp();
  Main_Image_Start_Address(0);
  Main_Image_Width(LCD_XSIZE_TFT);
  Main_Window_Start_XY(0, 0);
  Canvas_Image_Start_address(0);
  Canvas_image_width(LCD_XSIZE_TFT);
  Active_Window_XY(0, 0);
  Active_Window_WH(LCD_XSIZE_TFT, LCD_YSIZE_TFT);
  for (;;) {
    QX560_DrawSquare_Fill(0, 0, LCD_XSIZE_TFT, LCD_YSIZE_TFT, color16M_red);
    WaitKey();
    QX560_DrawSquare_Fill(0, 0, LCD_XSIZE_TFT, LCD_YSIZE_TFT, color16M_green);
    WaitKey();
    QX560_DrawSquare_Fill(0, 0, LCD_XSIZE_TFT, LCD_YSIZE_TFT, color16M_blue);
    WaitKey();
  }
}

int main(void) {
  NVIC_PriorityGroupConfig(NVIC_PriorityGroup_2);
  delay_init(168);
  uart_init(115200);
  LED_Init();
  KEY_Init();
  Parallel_Init();
  QX560_Init();
  // The resistive start-up: on the first start it calibrates the panel
  // before anything else is shown.
  tp_dev.init();
  GT9147_Init();
  QX560_PWM1_Init(1, 0, 1, 100, 100);
  Display_ON();
  Delay_ms(50);

  Select_Main_Window_16bpp();
  Main_Image_Start_Address(0);
  Main_Image_Width(LCD_XSIZE_TFT);
  Main_Window_Start_XY(0, 0);
  Canvas_Image_Start_address(0);
  Canvas_image_width(LCD_XSIZE_TFT);
  Active_Window_XY(0, 0);
  Active_Window_WH(LCD_XSIZE_TFT, LCD_YSIZE_TFT);

  for (;;) {
    Main_Window_Start_XY(0, 0);

    // Caption, banner and PWM1 ramp: compare 0, 2, 2, 4, 4, ..., 48, 48, 50
    // of count 100, 100 ms a step; then full duty again.
    QX560_DrawSquare_Fill(0, 0, LCD_XSIZE_TFT, LCD_YSIZE_TFT, 0xFFFF);
    QX560_Select_Internal_Font_Init(24, 2, 2, 1, 1);
    QX560_Print_Internal_Font_String(64, 40, 0xF800, 0xFFFF, "PWM TEST");
    QX560_Print_Internal_Font_String(16, 80, 0xF800, 0xFFFF, "Quorra-Vanti");
    for (u8 i = 0; i < 50; i++) {
      QX560_PWM1_Init(1, 0, 1, 100, static_cast<u16>(i + i % 2));
      delay_ms(100);
    }
    QX560_PWM1_Init(1, 0, 1, 100, 100);

    static const u32 kColours[] = {0xF800, 0x07E0, 0x001F, 0x0000, 0xFFFF, 0x8410};
    for (u32 colour : kColours) {
      QX560_DrawSquare_Fill(0, 0, LCD_XSIZE_TFT, LCD_YSIZE_TFT, colour);
      WaitKey();
    }

    QX560_DrawSquare_Fill(0, 0, LCD_XSIZE_TFT, LCD_YSIZE_TFT, 0xFFFF);
    QX560_DrawCircle(30, 30, 29, 0xF800);
    QX560_DrawCircle(30, 242, 29, 0x001F);
    QX560_DrawCircle(450, 242, 29, 0x07E0);
    QX560_DrawCircle(450, 30, 29, 0xFFE0);
    QX560_DrawSquare(0, 0, LCD_XSIZE_TFT - 1, LCD_YSIZE_TFT - 1, 0xF800);
    WaitKey();

    GRAY_32();
    WaitKey();

    WB_block();
    WaitKey();

    // The picture fills the panel: no border to clear.
    Display_picture(0, 0, LCD_XSIZE_TFT, LCD_YSIZE_TFT, gImage_home480272);
    WaitKey();

    Load_Drow_Dialog();
    ctp_test();
  }
}
