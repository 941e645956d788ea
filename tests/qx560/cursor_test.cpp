// Cursors, canvas and memory addressing, registers 0x3C-0x45 and 0x50-0x66.
#include "setter_fixture.h"

using CursorTest = SetterTest;

// The two numbers are the bits cleared and the bits set. For the graphic cursor number they split
// bits 3:2 between them, so Select_Graphic_Cursor_2 clears bit 3 and sets bit 2. Memory_24bpp_Mode
// clears nothing because its code is 11.
TEST_F(CursorTest, SwitchesClearAndSetTheirBitsOnly) {
  check_rmw({
      RMW(Enable_Graphic_Cursor, 0x3C, 0x00, 0x10),
      RMW(Disable_Graphic_Cursor, 0x3C, 0x10, 0x00),
      RMW(Select_Graphic_Cursor_1, 0x3C, 0x0C, 0x00),
      RMW(Select_Graphic_Cursor_2, 0x3C, 0x08, 0x04),
      RMW(Select_Graphic_Cursor_3, 0x3C, 0x04, 0x08),
      RMW(Select_Graphic_Cursor_4, 0x3C, 0x00, 0x0C),
      RMW(Enable_Text_Cursor, 0x3C, 0x00, 0x02),
      RMW(Disable_Text_Cursor, 0x3C, 0x02, 0x00),
      RMW(Enable_Text_Cursor_Blinking, 0x3C, 0x00, 0x01),
      RMW(Disable_Text_Cursor_Blinking, 0x3C, 0x01, 0x00),
      RMW(Select_Write_Data_Position, 0x5E, 0x08, 0x00),
      RMW(Select_Read_Data_Position, 0x5E, 0x00, 0x08),
      RMW(Memory_XY_Mode, 0x5E, 0x04, 0x00),
      RMW(Memory_Linear_Mode, 0x5E, 0x00, 0x04),
      RMW(Memory_8bpp_Mode, 0x5E, 0x03, 0x00),
      RMW(Memory_16bpp_Mode, 0x5E, 0x02, 0x01),
      RMW(Memory_24bpp_Mode, 0x5E, 0x00, 0x03),
  });
}

// Positions and sizes are sent as given, with no 1 subtracted: 599 is 0x0257 and goes out as 57
// 02. The text cursor size has one register per value, so 300 (0x012C) is cut to 0x2C.
// Goto_Pixel_XY and Goto_Linear_Addr share registers 0x5F-0x62, so (513, 2) and 0x00020201 produce
// the same trace.
TEST_F(CursorTest, WorkedValues) {
  check_cases({
      {"Select_Graphic_Cursor_3 on 0x16", Select_Graphic_Cursor_3, {{0x3C, 0x16}}, "C3C R D1A"},
      {"Select_Graphic_Cursor_4 on 0x16 clears nothing", Select_Graphic_Cursor_4, {{0x3C, 0x16}}, "C3C R D1E"},
      {"24 bpp after 16 bpp gives 11, then 8 bpp clears both",
       [] {
         Memory_16bpp_Mode();
         // Bit 0 is already set by the 16 bpp call and stays, giving 0xF3. The last call returns
         // the register to its starting 0xF0, so only the trace shows the steps between.
         Memory_24bpp_Mode();
         Memory_8bpp_Mode();
       },
       {{0x5E, 0xF0}}, "C5E R DF1 C5E R DF3 C5E R DF0", {{0x5E, 0xF0}}},
      {"blink time", [] { Blinking_Time_Frames(0x1E); }, {}, "C3D D1E"},
      {"cursor colour 1", [] { Set_Graphic_Cursor_Color_1(0xE0); }, {}, "C44 DE0"},
      {"cursor colour 2", [] { Set_Graphic_Cursor_Color_2(0x1C); }, {}, "C45 D1C"},
      {"text cursor size keeps the low bytes", [] { Text_Cursor_H_V(300, 16); }, {}, "C3E D2C C3F D10"},
      {"graphic cursor position", [] { Graphic_Cursor_XY(1023, 599); }, {}, "C40 DFF C41 D03 C42 D57 C43 D02"},
      {"canvas address 0", [] { Canvas_Image_Start_address(0); }, {}, "C50 D00 C51 D00 C52 D00 C53 D00"},
      {"canvas address", [] { Canvas_Image_Start_address(0x00112233u); }, {}, "C50 D33 C51 D22 C52 D11 C53 D00"},
      {"canvas width", [] { Canvas_image_width(1024); }, {}, "C54 D00 C55 D04"},
      {"active window at 0, 0", [] { Active_Window_XY(0, 0); }, {}, "C56 D00 C57 D00 C58 D00 C59 D00"},
      {"active window 1024 x 600", [] { Active_Window_WH(1024, 600); }, {}, "C5A D00 C5B D04 C5C D58 C5D D02"},
      {"pixel position", [] { Goto_Pixel_XY(513, 2); }, {}, "C5F D01 C60 D02 C61 D02 C62 D00"},
      {"the same bytes as a linear address", [] { Goto_Linear_Addr(0x00020201u); }, {},
       "C5F D01 C60 D02 C61 D02 C62 D00"},
      {"text position", [] { Goto_Text_XY(0x0123, 0x0456); }, {}, "C63 D23 C64 D01 C65 D56 C66 D04"},
  });
}
