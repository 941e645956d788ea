// The test application of the 1024x600 module: bring-up, a PWM ramp under a
// caption, ten test screens stepped by KEY1, then the touch-drawing test.
#include <stdio.h>

#include "ctp_test.h"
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

// The order of the start-up matters: delay_init sets the tick factors that delay_ms multiplies by,
// uart_init must precede the first printf, and Parallel_Init must precede any access to the
// display controller.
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
  // This is the busy loop of hostbus.cpp, 600,000 passes here, not the SysTick delay_ms.
  Delay_ms(50);

  Select_Main_Window_16bpp();
  Main_Image_Start_Address(0);
  Main_Image_Width(LCD_XSIZE_TFT);
  Main_Window_Start_XY(0, 0);
  // The canvas gets the same start address and width as the main image, so drawing lands in the
  // memory being shown.
  Canvas_Image_Start_address(0);
  Canvas_image_width(LCD_XSIZE_TFT);
  Active_Window_XY(0, 0);
  Active_Window_WH(LCD_XSIZE_TFT, LCD_YSIZE_TFT);
  Main_Window_Start_XY(0, 0);

  // Caption and PWM1 ramp.
  QX560_DrawSquare_Fill(0, 0, LCD_XSIZE_TFT, LCD_YSIZE_TFT, 0xFFFF);
  QX560_Select_Internal_Font_Init(24, 2, 2, 1, 1);
  QX560_Print_Internal_Font_String(64, 40, 0xF800, 0xFFFF, "PWM TEST");
  // Compare values 10 to 94 of count 50 + 0 settings kept fixed, 60 ms a step: about 5.1 s in all.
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
    // Centred: (1024 - 800) / 2 = 112 and (600 - 480) / 2 = 60. The black fill before it clears
    // the border that the picture leaves.
    Display_picture(112, 60, 800, 480, gImage_smarthome800480);
    WaitKey();

    // Does not return, so the screens above run once per start.
    ctp_test();
  }
}
