// Display output, panel timing and PIP windows, registers 0x10-0x3B.
#include "setter_fixture.h"

using DisplayTest = SetterTest;

// Setters for the same field do not all clear the same bits, so each row states its own pair.
// Select_PIP1_Window_24bpp clears bit 2 and sets bit 3, while Select_Main_Window_24bpp sets bit 3
// and clears nothing, which makes its result depend on the depth chosen before. The PDATA rows
// divide bits 2:0 between clear and set, so the colour order never depends on the earlier one.
TEST_F(DisplayTest, SwitchesClearAndSetTheirBitsOnly) {
  check_rmw({
      RMW(Enable_PIP1, 0x10, 0x00, 0x80),
      RMW(Disable_PIP1, 0x10, 0x80, 0x00),
      RMW(Enable_PIP2, 0x10, 0x00, 0x40),
      RMW(Disable_PIP2, 0x10, 0x40, 0x00),
      RMW(Select_PIP1_Parameter, 0x10, 0x10, 0x00),
      RMW(Select_PIP2_Parameter, 0x10, 0x00, 0x10),
      RMW(Select_Main_Window_8bpp, 0x10, 0x0C, 0x00),
      RMW(Select_Main_Window_16bpp, 0x10, 0x08, 0x04),
      RMW(Select_Main_Window_24bpp, 0x10, 0x00, 0x08),
      RMW(Select_PIP1_Window_8bpp, 0x11, 0x0C, 0x00),
      RMW(Select_PIP1_Window_16bpp, 0x11, 0x08, 0x04),
      RMW(Select_PIP1_Window_24bpp, 0x11, 0x04, 0x08),
      RMW(Select_PIP2_Window_8bpp, 0x11, 0x03, 0x00),
      RMW(Select_PIP2_Window_16bpp, 0x11, 0x02, 0x01),
      RMW(Select_PIP2_Window_24bpp, 0x11, 0x01, 0x02),
      RMW(PCLK_Rising, 0x12, 0x80, 0x00),
      RMW(PCLK_Falling, 0x12, 0x00, 0x80),
      RMW(Display_ON, 0x12, 0x00, 0x40),
      RMW(Display_OFF, 0x12, 0x40, 0x00),
      RMW(Color_Bar_ON, 0x12, 0x00, 0x20),
      RMW(Color_Bar_OFF, 0x12, 0x20, 0x00),
      RMW(HSCAN_L_to_R, 0x12, 0x10, 0x00),
      RMW(HSCAN_R_to_L, 0x12, 0x00, 0x10),
      RMW(VSCAN_T_to_B, 0x12, 0x08, 0x00),
      RMW(VSCAN_B_to_T, 0x12, 0x00, 0x08),
      RMW(PDATA_Set_RGB, 0x12, 0x07, 0x00),
      RMW(PDATA_Set_RBG, 0x12, 0x06, 0x01),
      RMW(PDATA_Set_GRB, 0x12, 0x05, 0x02),
      RMW(PDATA_Set_GBR, 0x12, 0x04, 0x03),
      RMW(PDATA_Set_BRG, 0x12, 0x03, 0x04),
      RMW(PDATA_Set_BGR, 0x12, 0x02, 0x05),
      RMW(PDATA_IDLE_STATE, 0x12, 0x00, 0x07),
      RMW(HSYNC_Low_Active, 0x13, 0x80, 0x00),
      RMW(HSYNC_High_Active, 0x13, 0x00, 0x80),
      RMW(VSYNC_Low_Active, 0x13, 0x40, 0x00),
      RMW(VSYNC_High_Active, 0x13, 0x00, 0x40),
      RMW(DE_Low_Active, 0x13, 0x00, 0x20),
      RMW(DE_High_Active, 0x13, 0x20, 0x00),
      RMW(Idle_DE_Low, 0x13, 0x10, 0x00),
      RMW(Idle_DE_High, 0x13, 0x00, 0x10),
      RMW(Idle_PCLK_Low, 0x13, 0x08, 0x00),
      RMW(Idle_PCLK_High, 0x13, 0x00, 0x08),
      RMW(Idle_PDAT_Low, 0x13, 0x04, 0x00),
      RMW(Idle_PDAT_High, 0x13, 0x00, 0x04),
      RMW(Idle_HSYNC_Low, 0x13, 0x02, 0x00),
      RMW(Idle_HSYNC_High, 0x13, 0x00, 0x02),
      RMW(Idle_VSYNC_Low, 0x13, 0x01, 0x00),
      RMW(Idle_VSYNC_High, 0x13, 0x00, 0x01),
  });
}

TEST_F(DisplayTest, FieldsAfterOneAnother) {
  check_cases({
      {"24 bpp after 16 bpp leaves bits 3:2 at 11",
       [] {
         Select_Main_Window_16bpp();
         // Bit 2 is still set from the 16 bpp call, so adding bit 3 gives 0x0C.
         Select_Main_Window_24bpp();
       },
       {{0x10, 0x00}}, nullptr, {{0x10, 0x0C}}},
      {"24 bpp after 8 bpp leaves bits 3:2 at 10",
       [] {
         Select_Main_Window_8bpp();
         // The 8 bpp call took 0xFF to 0xF3, clearing both depth bits; adding bit 3 gives 0xFB.
         Select_Main_Window_24bpp();
       },
       {{0x10, 0xFF}}, nullptr, {{0x10, 0xFB}}},
      {"PDATA_Set_GBR on 0xC5 keeps bits 7:3", PDATA_Set_GBR, {{0x12, 0xC5}}, "C12 R DC3"},
      {"DE active low sets bit 5, HSYNC and VSYNC active low clear 7 and 6",
       [] {
         // DE has the opposite sense to the sync signals: active low is a 1 in bit 5 but a 0 in
         // bits 7 and 6. From 0xC0 the three calls give 0xE0, 0x60 and 0x20.
         DE_Low_Active();
         HSYNC_Low_Active();
         VSYNC_Low_Active();
       },
       {{0x13, 0xC0}}, "C13 R DE0 C13 R D60 C13 R D20", {{0x13, 0x20}}},
  });
}

// Horizontal values are stored in units of 8 pixels less one, and width and non-display also have
// a register for the remainder: 803 is 100 units and 3 pixels, stored as 99 (0x63) and 3. HSYNC
// start and pulse width have no such register, so a width of 10 is stored as 0, the same as 8.
// Vertical values are stored as lines less one, so 600 becomes 599, sent as 57 02.
TEST_F(DisplayTest, PanelTimingEncodings) {
  // The edge rows fix what happens outside the normal range. A horizontal non-display or HSYNC
  // value below 8 stores 0 units instead of going below zero, so non-display 5 and 13 both give 0
  // and 5. A width of 2056 is 257 units, and 256 does not fit in a byte, so 0 is stored. Vertical
  // values have no such guard: 0 wraps to 0xFF in every register written, and VSYNC start 300
  // keeps 0x2B of 0x012B.
  check_cases({
      {"1024 x 600", [] { LCD_HorizontalWidth_VerticalHeight(1024, 600); }, {}, "C14 D7F C15 D00 C1A D57 C1B D02"},
      {"480 x 272", [] { LCD_HorizontalWidth_VerticalHeight(480, 272); }, {}, "C14 D3B C15 D00 C1A D0F C1B D01"},
      {"2048 x 1", [] { LCD_HorizontalWidth_VerticalHeight(2048, 1); }, {}, "C14 DFF C15 D00 C1A D00 C1B D00"},
      {"a width of 2056 wraps", [] { LCD_HorizontalWidth_VerticalHeight(2056, 2); }, {},
       "C14 D00 C15 D00 C1A D01 C1B D00"},
      {"a width with a remainder, height 0", [] { LCD_HorizontalWidth_VerticalHeight(803, 0); }, {},
       "C14 D63 C15 D03 C1A DFF C1B DFF"},
      {"non-display 88", [] { LCD_Horizontal_Non_Display(88); }, {}, "C16 D0A C17 D00"},
      {"non-display 35", [] { LCD_Horizontal_Non_Display(35); }, {}, "C16 D03 C17 D03"},
      {"non-display 5", [] { LCD_Horizontal_Non_Display(5); }, {}, "C16 D00 C17 D05"},
      {"non-display 13", [] { LCD_Horizontal_Non_Display(13); }, {}, "C16 D00 C17 D05"},
      {"non-display 0", [] { LCD_Horizontal_Non_Display(0); }, {}, "C16 D00 C17 D00"},
      {"HSYNC start 40", [] { LCD_HSYNC_Start_Position(40); }, {}, "C18 D04"},
      {"HSYNC start 8", [] { LCD_HSYNC_Start_Position(8); }, {}, "C18 D00"},
      {"HSYNC start 7", [] { LCD_HSYNC_Start_Position(7); }, {}, "C18 D00"},
      {"HSYNC width 10", [] { LCD_HSYNC_Pulse_Width(10); }, {}, "C19 D00"},
      {"HSYNC width 4", [] { LCD_HSYNC_Pulse_Width(4); }, {}, "C19 D00"},
      {"HSYNC width 2056 wraps", [] { LCD_HSYNC_Pulse_Width(2056); }, {}, "C19 D00"},
      {"V non-display 32", [] { LCD_Vertical_Non_Display(32); }, {}, "C1C D1F C1D D00"},
      {"V non-display 300", [] { LCD_Vertical_Non_Display(300); }, {}, "C1C D2B C1D D01"},
      {"V non-display 0", [] { LCD_Vertical_Non_Display(0); }, {}, "C1C DFF C1D DFF"},
      {"VSYNC start 3", [] { LCD_VSYNC_Start_Position(3); }, {}, "C1E D02"},
      {"VSYNC start 300 keeps the low byte", [] { LCD_VSYNC_Start_Position(300); }, {}, "C1E D2B"},
      {"VSYNC start 0", [] { LCD_VSYNC_Start_Position(0); }, {}, "C1E DFF"},
      {"VSYNC width 10", [] { LCD_VSYNC_Pulse_Width(10); }, {}, "C1F D09"},
      {"VSYNC width 0", [] { LCD_VSYNC_Pulse_Width(0); }, {}, "C1F DFF"},
  });
}

// The order of the writes is part of the check, because the whole trace is compared. These values
// are stored without subtracting 1, unlike the panel timing: a PIP width of 300 is 0x012C and goes
// out as 2C 01. Test values such as 0xFFEEDDCC have four different bytes, so a swapped or repeated
// byte shows up.
TEST_F(DisplayTest, ImageAndWindowValuesGoLowestRegisterFirst) {
  check_cases({
      {"main image width 1024", [] { Main_Image_Width(1024); }, {}, "C24 D00 C25 D04"},
      {"main image address", [] { Main_Image_Start_Address(0x12345678u); }, {}, "C20 D78 C21 D56 C22 D34 C23 D12"},
      {"main image address 0", [] { Main_Image_Start_Address(0); }, {}, "C20 D00 C21 D00 C22 D00 C23 D00"},
      {"main window start", [] { Main_Window_Start_XY(0x0102, 0x0304); }, {}, "C26 D02 C27 D01 C28 D04 C29 D03"},
      {"PIP display start", [] { PIP_Display_Start_XY(1000, 600); }, {}, "C2A DE8 C2B D03 C2C D58 C2D D02"},
      {"PIP image address", [] { PIP_Image_Start_Address(0xFFEEDDCCu); }, {}, "C2E DCC C2F DDD C30 DEE C31 DFF"},
      {"PIP image width", [] { PIP_Image_Width(0xABCD); }, {}, "C32 DCD C33 DAB"},
      {"PIP window image start", [] { PIP_Window_Image_Start_XY(1, 0xFFFF); }, {}, "C34 D01 C35 D00 C36 DFF C37 DFF"},
      {"PIP window size", [] { PIP_Window_Width_Height(300, 200); }, {}, "C38 D2C C39 D01 C3A DC8 C3B D00"},
  });
}
