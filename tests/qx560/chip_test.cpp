// Chip configuration, registers 0x00-0x03.
#include "setter_fixture.h"

using ChipConfigTest = SetterTest;

// The second number is the field's mask and the third the value it must end with, so a setter has
// to clear its old field before setting bits. Some setters share an encoding: RGB_8b_8bpp,
// RGB_8b_24bpp and RGB_16b_24bpp_mode1 all put 00 in bits 7:6 of register 0x02, so the register
// alone cannot tell which one was called.
TEST_F(ChipConfigTest, EachSetterWritesItsFieldValueAndKeepsTheOtherBits) {
  check_rmw({
      FIELD(Enable_PLL, 0x01, 0x80, 0x80),
      FIELD(QX560_Sleep, 0x01, 0x40, 0x40),
      FIELD(QX560_WakeUp, 0x01, 0x40, 0x00),
      FIELD(Key_Scan_Enable, 0x01, 0x20, 0x20),
      FIELD(Key_Scan_Disable, 0x01, 0x20, 0x00),
      FIELD(TFT_24bit, 0x01, 0x18, 0x00),
      FIELD(TFT_18bit, 0x01, 0x18, 0x08),
      FIELD(TFT_16bit, 0x01, 0x18, 0x10),
      FIELD(TFT_LVDS, 0x01, 0x18, 0x18),
      FIELD(QX560_I2CM_Enable, 0x01, 0x04, 0x04),
      FIELD(QX560_I2CM_Disable, 0x01, 0x04, 0x00),
      FIELD(Host_Bus_8bit, 0x01, 0x01, 0x00),
      FIELD(Host_Bus_16bit, 0x01, 0x01, 0x01),
      FIELD(RGB_8b_8bpp, 0x02, 0xC0, 0x00),
      FIELD(RGB_8b_16bpp, 0x02, 0xC0, 0x40),
      FIELD(RGB_8b_24bpp, 0x02, 0xC0, 0x00),
      FIELD(RGB_16b_8bpp, 0x02, 0xC0, 0x80),
      FIELD(RGB_16b_16bpp, 0x02, 0xC0, 0x40),
      FIELD(RGB_16b_24bpp_mode1, 0x02, 0xC0, 0x00),
      FIELD(RGB_16b_24bpp_mode2, 0x02, 0xC0, 0xC0),
      FIELD(MemRead_Left_Right_Top_Down, 0x02, 0x30, 0x00),
      FIELD(MemRead_Right_Left_Top_Down, 0x02, 0x30, 0x10),
      FIELD(MemRead_Top_Down_Left_Right, 0x02, 0x30, 0x20),
      FIELD(MemRead_Down_Top_Left_Right, 0x02, 0x30, 0x30),
      FIELD(MemWrite_Left_Right_Top_Down, 0x02, 0x06, 0x00),
      FIELD(MemWrite_Right_Left_Top_Down, 0x02, 0x06, 0x02),
      FIELD(MemWrite_Top_Down_Left_Right, 0x02, 0x06, 0x04),
      FIELD(MemWrite_Down_Top_Left_Right, 0x02, 0x06, 0x06),
      FIELD(Interrupt_Active_Low, 0x03, 0x80, 0x00),
      FIELD(Interrupt_Active_High, 0x03, 0x80, 0x80),
      FIELD(ExtInterrupt_Debounce, 0x03, 0x40, 0x40),
      FIELD(ExtInterrupt_Nodebounce, 0x03, 0x40, 0x00),
      FIELD(ExtInterrupt_Input_Low_Level_Trigger, 0x03, 0x30, 0x00),
      FIELD(ExtInterrupt_Input_Falling_Edge_Trigger, 0x03, 0x30, 0x10),
      FIELD(ExtInterrupt_Input_High_Level_Trigger, 0x03, 0x30, 0x20),
      FIELD(ExtInterrupt_Input_Rising_Edge_Trigger, 0x03, 0x30, 0x30),
      FIELD(LVDS_Format1, 0x03, 0x08, 0x00),
      FIELD(LVDS_Format2, 0x03, 0x08, 0x08),
      FIELD(Graphic_Mode, 0x03, 0x04, 0x00),
      FIELD(Text_Mode, 0x03, 0x04, 0x04),
      FIELD(Memory_Select_SDRAM, 0x03, 0x03, 0x00),
      FIELD(Memory_Select_Graphic_Cursor_RAM, 0x03, 0x03, 0x02),
      FIELD(Memory_Select_Color_Palette_RAM, 0x03, 0x03, 0x03),
  });
}

// The starting values have bits set inside the field, outside it or both. TFT_18bit on 0x91 first
// clears bits 4:3, giving 0x81, then sets bit 3 for 0x89; without the clearing step the result
// would be 0x99.
TEST_F(ChipConfigTest, WorkedValues) {
  check_cases({
      {"Host_Bus_8bit on 0x91", Host_Bus_8bit, {{0x01, 0x91}}, "C01 R D90"},
      {"TFT_18bit on 0x91", TFT_18bit, {{0x01, 0x91}}, "C01 R D89"},
      {"TFT_LVDS on 0x81", TFT_LVDS, {{0x01, 0x81}}, "C01 R D99"},
      {"RGB_8b_24bpp on 0x40", RGB_8b_24bpp, {{0x02, 0x40}}, "C02 R D00"},
      {"RGB_16b_24bpp_mode2 on 0x00", RGB_16b_24bpp_mode2, {{0x02, 0x00}}, "C02 R DC0"},
      {"RGB_16b_8bpp on 0xC0", RGB_16b_8bpp, {{0x02, 0xC0}}, "C02 R D80"},
      {"MemRead_Down_Top_Left_Right on 0x40", MemRead_Down_Top_Left_Right, {{0x02, 0x40}}, "C02 R D70"},
      {"Memory_Select_Graphic_Cursor_RAM on 0x03", Memory_Select_Graphic_Cursor_RAM, {{0x03, 0x03}}, "C03 R D02"},
      {"Memory_Select_Color_Palette_RAM on 0x00", Memory_Select_Color_Palette_RAM, {{0x03, 0x00}}, "C03 R D03"},
      {"ExtInterrupt_Input_Falling_Edge_Trigger on 0x20", ExtInterrupt_Input_Falling_Edge_Trigger, {{0x03, 0x20}},
       "C03 R D10"},
      {"Enable_PLL on 0x11", Enable_PLL, {{0x01, 0x11}}, "C01 R D91"},
      {"the panel set-up's configuration from reset",
       [] {
         TFT_16bit();
         Host_Bus_16bit();
         RGB_16b_16bpp();
         // Register 0x02 already holds 0x40 here and this field is already 0, yet the trace
         // expects the full read and write again: setters do not skip a write that changes
         // nothing.
         MemWrite_Left_Right_Top_Down();
         Graphic_Mode();
         Memory_Select_SDRAM();
       },
       {{0x01, 0x80}},
       "C01 R D90 C01 R D91 C02 R D40 C02 R D40 C03 R D00 C03 R D00",
       {{0x01, 0x91}, {0x02, 0x40}, {0x03, 0x00}}},
  });
}

// The software reset sets bit 0 and then watches it by data reads alone: the
// register stays selected, so no second command write may come.
TEST_F(ChipConfigTest, SoftwareResetPollsRegisterZeroByDataReadsUntilBitZeroClears) {
  fresh_controller();
  // Bit 7 is set beforehand to show that the reset request keeps the other bits: 0x80 is written
  // back as 0x81, and 0x80 remains once bit 0 clears.
  ctl.reg[0x00] = 0x80;
  int reads = 0;
  ctl.on_data_read = [&](uint8_t r) {
    // The count includes the read of the read-modify-write, so the fourth read is the third poll.
    // The hook has to act before the value is returned, since the trace ends with that same read.
    if (r == 0x00 && ++reads == 4) ctl.reg[0x00] &= 0xFE;  // the reset finishes on the third poll
  };
  QX560_SW_Reset();
  EXPECT_EQ(cycles(), seq("C00 R D81 R R R"));
  EXPECT_EQ(ctl.reg[0x00], 0x80);
}

TEST_F(ChipConfigTest, SoftwareResetAlreadyDoneEndsAfterOnePoll) {
  fresh_controller();
  // The hook clears the register as part of the write that requests the reset, so the first poll
  // already finds bit 0 at 0. One poll is still expected, because the wait reads before it can
  // decide.
  ctl.on_data_write = [&](uint8_t r, uint16_t) {
    if (r == 0x00) ctl.reg[0x00] = 0x00;  // a controller that resets at once
  };
  // The poll then reads 0x0100, which is not zero although bit 0 is clear. A wait that compared
  // the whole word with zero would go on polling.
  ctl.high_byte = 0x01;  // the high byte of the poll's read is not the register
  QX560_SW_Reset();
  EXPECT_EQ(cycles(), seq("C00 R D01 R"));
}

TEST_F(ChipConfigTest, SoftwareResetThatNeverFinishesGivesUpAtTheBoundAndSaysSo) {
  fresh_controller();
  board.record_bus(false);
  // No hook clears the bit, so the poll limit is what ends the call. The message reports the last
  // value read, 0x1, as the other bits started at 0.
  QX560_SW_Reset();  // bit 0 stays 1 in the stand-in
  // The read-modify-write's three cycles, then the bounded polls.
  EXPECT_EQ(board.bus_cycle_count(), 3u + QX560_WAIT_POLL_LIMIT);
  EXPECT_EQ(board.console_text(), "QX560_SW_Reset: controller register stuck at 0x1, gave up\r\n");
}
