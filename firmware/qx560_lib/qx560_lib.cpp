// Controller bring-up: reset pulse, start-up check, PLLs, SDRAM, panel.
#include "qx560_lib.h"

#include "qx560_lib_pll.h"
#include "stm32f4xx_gpio.h"
#include "stm32f4xx_rcc.h"

unsigned char MCLK = 0;
unsigned char CCLK = 0;
unsigned char SCLK = 0;

// The reset line of the controller, active low.
#define QX560_RESET_PORT GPIOG
#define QX560_RESET_PIN GPIO_Pin_15

void QX560_Init(void) {
  Delay_ms(100);
  QX560_HW_Reset();
#if QX560_INIT_BUS_CHECK
  test_FSMCIO();
#endif
  System_Check_Temp();
  Delay_ms(100);
  // The controller may still be finishing its start; wait until it runs.
  QX560_WaitStatus(QX560_STATUS_NOT_NORMAL, false, "QX560_Init");
  Delay_ms(100);
  QX560_initial();
  Delay_ms(300);
#if QX560_INIT_BUS_CHECK
  test_FSMCIO();
#endif
}

void QX560_HW_Reset(void) {
  GPIO_InitTypeDef GPIO_InitStructure;
  RCC_AHB1PeriphClockCmd(RCC_AHB1Periph_GPIOG, ENABLE);
  GPIO_InitStructure.GPIO_Pin = QX560_RESET_PIN;
  GPIO_InitStructure.GPIO_Mode = GPIO_Mode_OUT;
  GPIO_InitStructure.GPIO_OType = GPIO_OType_PP;
  GPIO_InitStructure.GPIO_Speed = GPIO_Speed_50MHz;
  GPIO_InitStructure.GPIO_PuPd = GPIO_PuPd_UP;
  GPIO_Init(QX560_RESET_PORT, &GPIO_InitStructure);

  Delay_ms(100);
  GPIO_SetBits(QX560_RESET_PORT, QX560_RESET_PIN);
  Delay_ms(200);
  GPIO_ResetBits(QX560_RESET_PORT, QX560_RESET_PIN);  // reset asserted
  Delay_ms(100);
  GPIO_SetBits(QX560_RESET_PORT, QX560_RESET_PIN);
  Delay_ms(1000);  // time for the controller to start
}

void System_Check_Temp(void) {
  u8 polls_not_running = 0;
  u8 system_ok = 0;
  do {
    if (LCD_StatusRead() & QX560_STATUS_NOT_NORMAL) {
      system_ok = 0;
      polls_not_running++;
    } else {
      Delay_ms(3);
      LCD_CmdWrite(0x01);
      Delay_ms(3);
      const u8 reg01 = static_cast<u8>(LCD_DataRead() & 0xFF);
      if (reg01 & 0x80) {
        system_ok = 1;
        polls_not_running = 0;
      } else {
        // PLL enable still clear: set it (the whole register is written).
        Delay_ms(3);
        LCD_CmdWrite(0x01);
        Delay_ms(3);
        LCD_DataWrite(0x80);
      }
    }
    if (system_ok == 0 && polls_not_running == 5) {
      QX560_HW_Reset();
      polls_not_running = 0;
    }
  } while (system_ok == 0);
}

void QX560_initial(void) {
  QX560_PLL_Initial();
  QX560_SDRAM_initail(MCLK);
  Set_LCD_Panel();
}

QX560_Clocks QX560_PLL_Clocks(u32 pixel_rate, u8 factor) {
  // Round to the nearest MHz by the first decimal, halves up.
  u32 sclk = pixel_rate / 1000000u;
  if ((pixel_rate % 1000000u) / 100000u >= 5) sclk++;
  // Formed in 32 bits: with an 8-bit product a pixel clock above 85 MHz
  // would wrap before the clamps and program a far too slow memory clock.
  u32 mclk = sclk * factor;
  u32 cclk = mclk;
  if (cclk > 100) cclk = 100;
  if (mclk > 100) mclk = 100;
  if (sclk > 65) sclk = 65;
  QX560_Clocks c;
  c.sclk = static_cast<u8>(sclk);
  c.mclk = static_cast<u8>(mclk);
  c.cclk = static_cast<u8>(cclk);
  return c;
}

// First byte of a PLL parameter pair: OD in 7:6, R in 5:1, bit 8 of N in 0.
static u8 pll_high_byte(u8 od, u8 r, u16 n) {
  return static_cast<u8>((od << 6) | (r << 1) | ((n >> 8) & 0x01));
}

void QX560_PLL_Initial(void) {
  // Pixel clocks per second at 60 frames per second.
  const u32 pixel_rate = static_cast<u32>(LCD_XSIZE_TFT + LCD_HBPD + LCD_HFPD + LCD_HSPW) *
                         static_cast<u32>(LCD_YSIZE_TFT + LCD_VBPD + LCD_VFPD + LCD_VSPW) * 60u;
  const QX560_Clocks clocks = QX560_PLL_Clocks(pixel_rate, QX560_PLL_CLOCK_FACTOR);
  SCLK = clocks.sclk;
  MCLK = clocks.mclk;
  CCLK = clocks.cclk;

#if TFT480272
  // The 480x272 module's scheme: N is the clock in MHz; OD 1 for the pixel
  // clock, 0 for the memory and core clocks.
  const u8 od_s = 1, od_m = 0, od_c = 0, r = 5;
  const u16 n_s = SCLK, n_m = MCLK, n_c = CCLK;
#elif XI_10M
  const u8 od_s = 3, od_m = 3, od_c = 3, r = 5;
  const u16 n_s = static_cast<u16>(2 * SCLK), n_m = static_cast<u16>(2 * MCLK), n_c = static_cast<u16>(2 * CCLK);
#endif

  LCD_CmdWrite(0x05);
  LCD_DataWrite(pll_high_byte(od_s, r, n_s));
  LCD_CmdWrite(0x07);
  LCD_DataWrite(pll_high_byte(od_m, r, n_m));
  LCD_CmdWrite(0x09);
  LCD_DataWrite(pll_high_byte(od_c, r, n_c));
  LCD_CmdWrite(0x06);
  LCD_DataWrite(static_cast<u8>(n_s & 0xFF));
  LCD_CmdWrite(0x08);
  LCD_DataWrite(static_cast<u8>(n_m & 0xFF));
  LCD_CmdWrite(0x0A);
  LCD_DataWrite(static_cast<u8>(n_c & 0xFF));

  // Register 0x00 bit 7: take the new PLL parameters.
  LCD_CmdWrite(0x00);
  Delay_us(1);
  LCD_DataWrite(0x80);
  Delay_ms(1);
}

void QX560_SDRAM_initail(u8 mclk) {
  LCD_RegisterWrite(0xE0, 0x20);
  LCD_RegisterWrite(0xE1, 0x03);
  // A clock of 0 (the clocks before the PLL set-up) would divide by zero;
  // 1 MHz gives the shortest interval, so the refresh errs on the safe side.
  if (mclk == 0) mclk = 1;
  // Refresh interval in memory clocks: 7812 ns over the clock period, minus 2.
  const u16 sdram_itv = static_cast<u16>(7812 / (1000 / mclk) - 2);
  LCD_RegisterWrite(0xE2, static_cast<u8>(sdram_itv & 0xFF));
  LCD_RegisterWrite(0xE3, static_cast<u8>(sdram_itv >> 8));
  LCD_RegisterWrite(0xE4, 0x01);
  Check_SDRAM_Ready();
  Delay_ms(1);
}

void Set_LCD_Panel(void) {
  TFT_16bit();
  Host_Bus_16bit();
  RGB_16b_16bpp();
  MemWrite_Left_Right_Top_Down();
  Graphic_Mode();
  Memory_Select_SDRAM();

#if QX560_PANEL_PCLK_FALLING
  PCLK_Falling();
#else
  PCLK_Rising();
#endif
  VSCAN_T_to_B();
  PDATA_Set_RGB();
#if QX560_PANEL_HSYNC_HIGH_ACTIVE
  HSYNC_High_Active();
#else
  HSYNC_Low_Active();
#endif
#if QX560_PANEL_VSYNC_HIGH_ACTIVE
  VSYNC_High_Active();
#else
  VSYNC_Low_Active();
#endif
#if QX560_PANEL_DE_HIGH_ACTIVE
  DE_High_Active();
#else
  DE_Low_Active();
#endif

  LCD_HorizontalWidth_VerticalHeight(LCD_XSIZE_TFT, LCD_YSIZE_TFT);
  LCD_Horizontal_Non_Display(LCD_HBPD);
  LCD_HSYNC_Start_Position(LCD_HFPD);
  LCD_HSYNC_Pulse_Width(LCD_HSPW);
  LCD_Vertical_Non_Display(LCD_VBPD);
  LCD_VSYNC_Start_Position(LCD_VFPD);
  LCD_VSYNC_Pulse_Width(LCD_VSPW);

  Memory_XY_Mode();
  Memory_16bpp_Mode();
}
