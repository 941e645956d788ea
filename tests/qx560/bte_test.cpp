// Block transfer engine registers, 0x90-0xB5.
#include "setter_fixture.h"

using BteTest = SetterTest;

// RMW entries list the bits cleared and then the bits set, so BTE_S0_Color_24bpp (0x00, 0x40) sets
// bit 6 and leaves bit 5 as it was. FIELD entries list a whole field and its new value, so the S1
// depth setters replace bits 4:2 whatever they held.
TEST_F(BteTest, FieldSettersClearAndSetTheirBitsOnly) {
  check_rmw({
      RMW(BTE_Enable, 0x90, 0x00, 0x10),
      RMW(BTE_Disable, 0x90, 0x10, 0x00),
      RMW(Pattern_Format_8X8, 0x90, 0x01, 0x00),
      RMW(Pattern_Format_16X16, 0x90, 0x00, 0x01),
      RMW(BTE_S0_Color_8bpp, 0x92, 0x60, 0x00),
      RMW(BTE_S0_Color_16bpp, 0x92, 0x40, 0x20),
      RMW(BTE_S0_Color_24bpp, 0x92, 0x00, 0x40),
      FIELD(BTE_S1_Color_8bpp, 0x92, 0x1C, 0x00),
      FIELD(BTE_S1_Color_16bpp, 0x92, 0x1C, 0x04),
      FIELD(BTE_S1_Color_24bpp, 0x92, 0x1C, 0x08),
      FIELD(BTE_S1_Color_Constant, 0x92, 0x1C, 0x0C),
      FIELD(BTE_S1_Color_8bit_Alpha, 0x92, 0x1C, 0x10),
      FIELD(BTE_S1_Color_16bit_Alpha, 0x92, 0x1C, 0x14),
      RMW(BTE_Destination_Color_8bpp, 0x92, 0x03, 0x00),
      RMW(BTE_Destination_Color_16bpp, 0x92, 0x02, 0x01),
      RMW(BTE_Destination_Color_24bpp, 0x92, 0x00, 0x02),
  });
}

// In the expected traces C is a command write that selects a register, R a data read and D a data
// write. The ROP fills bits 7:4 and the operation code bits 3:0, so both setters read first: ROP 5
// on 0xAB gives 0x5B.
TEST_F(BteTest, RopAndOperationCodesShareRegister0x91) {
  check_cases({
      {"ROP 5 keeps the operation code", [] { BTE_ROP_Code(5); }, {{0x91, 0xAB}}, "C91 R D5B"},
      {"ROP above 15 stores its low four bits", [] { BTE_ROP_Code(0x3C); }, {{0x91, 0x07}}, "C91 R DC7"},
      {"operation code keeps the ROP", [] { BTE_Operation_Code(12); }, {{0x91, 0x53}}, "C91 R D5C"},
      {"operation 12 after ROP 5",
       [] {
         BTE_ROP_Code(5);
         // The first call turned 0xFF into 0x5F; this one replaces the low four bits and gives
         // 0x5C.
         BTE_Operation_Code(12);
       },
       {{0x91, 0xFF}}, nullptr, {{0x91, 0x5C}}},
      {"operation code 0 clears bits 3:0", [] { BTE_Operation_Code(0); }, {{0x91, 0xFF}}, "C91 R DF0"},
  });
}

TEST_F(BteTest, ColourDepthsAfterOneAnother) {
  check_cases({
      {"S0 24 bpp after 16 bpp leaves 11",
       [] {
         BTE_S0_Color_16bpp();
         // The 16 bpp call left 0x20. This call adds bit 6 without clearing bit 5, hence 0x60.
         BTE_S0_Color_24bpp();
       },
       {{0x92, 0x00}}, nullptr, {{0x92, 0x60}}},
      {"S0 24 bpp after 8 bpp leaves 10",
       [] {
         BTE_S0_Color_8bpp();
         // The 8 bpp call cleared bits 6:5, taking 0xFF to 0x9F, so adding bit 6 gives 0xDF.
         BTE_S0_Color_24bpp();
       },
       {{0x92, 0xFF}}, nullptr, {{0x92, 0xDF}}},
      {"destination 24 bpp after 16 bpp leaves 11",
       [] {
         BTE_Destination_Color_16bpp();
         BTE_Destination_Color_24bpp();
       },
       {{0x92, 0x00}}, nullptr, {{0x92, 0x03}}},
      {"destination 24 bpp after 8 bpp leaves 10",
       [] {
         BTE_Destination_Color_8bpp();
         BTE_Destination_Color_24bpp();
       },
       {{0x92, 0xFF}}, nullptr, {{0x92, 0xFE}}},
      {"S1 24 bpp writes 010 over 111", BTE_S1_Color_24bpp, {{0x92, 0x1C}}, "C92 R D08"},
      {"S1 24 bpp writes 010 over 000", BTE_S1_Color_24bpp, {{0x92, 0xE3}}, "C92 R DEB"},
  });
}

// Multi-byte values go out low byte first: 300 is 0x012C, sent as 2C 01 00 00. The constant
// colours go red, green, blue into 0x9D-0x9F by plain shifts, so neighbouring bits come along:
// 0x8410 gives 0x84, then 0x82 (shifted right 3), then 0x80 (shifted left 3).
TEST_F(BteTest, AddressesWidthsWindowsAndColours) {
  check_cases({
      {"S0 address 300", [] { BTE_S0_Memory_Start_Address(300); }, {}, "C93 D2C C94 D01 C95 D00 C96 D00"},
      {"S0 width", [] { BTE_S0_Image_Width(1024); }, {}, "C97 D00 C98 D04"},
      {"S0 window start", [] { BTE_S0_Window_Start_XY(0x0102, 0x0304); }, {}, "C99 D02 C9A D01 C9B D04 C9C D03"},
      {"S1 address", [] { BTE_S1_Memory_Start_Address(0x89ABCDEFu); }, {}, "C9D DEF C9E DCD C9F DAB CA0 D89"},
      {"S1 width", [] { BTE_S1_Image_Width(480); }, {}, "CA1 DE0 CA2 D01"},
      {"S1 window start", [] { BTE_S1_Window_Start_XY(7, 9); }, {}, "CA3 D07 CA4 D00 CA5 D09 CA6 D00"},
      {"destination address", [] { BTE_Destination_Memory_Start_Address(0x00258000u); }, {},
       "CA7 D00 CA8 D80 CA9 D25 CAA D00"},
      {"destination width", [] { BTE_Destination_Image_Width(0xFFFF); }, {}, "CAB DFF CAC DFF"},
      {"destination window start", [] { BTE_Destination_Window_Start_XY(1000, 600); }, {},
       "CAD DE8 CAE D03 CAF D58 CB0 D02"},
      {"window size 1024 x 600", [] { BTE_Window_Size(1024, 600); }, {}, "CB1 D00 CB2 D04 CB3 D58 CB4 D02"},
      {"alpha level", [] { BTE_Alpha_Blending_Effect(16); }, {}, "CB5 D10"},
      {"S1 constant 65k red leaves 0xA0", [] { S1_Constant_color_65k(0xF800); }, {{0xA0, 0x77}},
       "C9D DF8 C9E D00 C9F D00", {{0xA0, 0x77}}},
      {"S1 constant 65k grey", [] { S1_Constant_color_65k(0x8410); }, {}, "C9D D84 C9E D82 C9F D80"},
      {"S1 constant 256", [] { S1_Constant_color_256(0xFF); }, {}, "C9D DFF C9E DF8 C9F DC0"},
      {"S1 constant 256 blue", [] { S1_Constant_color_256(0x03); }, {}, "C9D D03 C9E D18 C9F DC0"},
      {"S1 constant 16M ignores bits 31:24", [] { S1_Constant_color_16M(0xAB123456u); }, {},
       "C9D D12 C9E D34 C9F D56"},
      {"the constant colour replaces the low address bytes",
       [] {
         BTE_S1_Memory_Start_Address(0x11223344u);
         // The address left 44 33 22 11 in 0x9D-0xA0. The colour overwrites the first three bytes,
         // so an S1 address has to be set again after a constant colour.
         S1_Constant_color_16M(0x00FF8040u);
       },
       {}, nullptr, {{0x9D, 0xFF}, {0x9E, 0x80}, {0x9F, 0x40}, {0xA0, 0x11}}},
  });
}

TEST_F(BteTest, CheckBteBusyPollsUntilTheEngineIsIdle) {
  check_cases({
      {"idle at once", Check_BTE_Busy, {}, "S"},
  });
  fresh_controller();
  // Three polls see bit 3 set. The fourth gets 0xF7, where bit 3 is the one bit clear, so the wait
  // must test that bit alone and not the whole status byte.
  ctl.status_seq = {0x08, 0x0C, 0x88};
  ctl.status = 0xF7;
  Check_BTE_Busy();
  EXPECT_EQ(cycles(), seq("S S S S"));

  fresh_controller();
  board.record_bus(false);
  ctl.status = 0xFF;
  // The cycle counter runs on with recording off, so the difference counts the polls, one status
  // read each.
  const uint64_t before = board.bus_cycle_count();
  Check_BTE_Busy();
  EXPECT_EQ(board.bus_cycle_count() - before, QX560_WAIT_POLL_LIMIT);
  EXPECT_EQ(board.console_text(), "Check_BTE_Busy: controller status stuck at 0xFF, gave up\r\n");
}
