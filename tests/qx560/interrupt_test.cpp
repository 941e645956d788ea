// Interrupts, pull-ups and pin functions, registers 0x0B-0x0F.
#include "setter_fixture.h"

using InterruptTest = SetterTest;

// One bit of register `reg` made 1 (set) or 0.
#define BIT(fn, reg, bit, one) FIELD(fn, reg, 1u << (bit), (one) ? (1u << (bit)) : 0u)

// Polarity differs between the registers. In 0x0B an Enable setter makes its bit 1, while in 0x0D
// a Mask setter makes it 1 and the matching Enable setter makes it 0. In 0x0F the KIN and KOUT
// choices are 1 and the GPIO choices 0.
TEST_F(InterruptTest, EnableDisableMaskAndUnmaskEachChangeOnlyTheirSourceBit) {
  // BIT goes through FIELD to a clear mask and a set mask, one of which is zero.
  // Disable_PWM0_Interrupt becomes clear 0x01, set 0x00, so 0xFF must be written back as 0xFE,
  // while 0x5A, whose bit 0 is already 0, goes back unchanged. Running each row on several old
  // values catches a setter that disturbs a neighbouring bit.
  check_rmw({
      BIT(Enable_Resume_Interrupt, 0x0B, 7, 1),         BIT(Disable_Resume_Interrupt, 0x0B, 7, 0),
      BIT(Enable_ExtInterrupt_Input, 0x0B, 6, 1),       BIT(Disable_ExtInterrupt_Input, 0x0B, 6, 0),
      BIT(Enable_I2CM_Interrupt, 0x0B, 5, 1),           BIT(Disable_I2CM_Interrupt, 0x0B, 5, 0),
      BIT(Enable_Vsync_Interrupt, 0x0B, 4, 1),          BIT(Disable_Vsync_Interrupt, 0x0B, 4, 0),
      BIT(Enable_KeyScan_Interrupt, 0x0B, 3, 1),        BIT(Disable_KeyScan_Interrupt, 0x0B, 3, 0),
      BIT(Enable_DMA_Draw_BTE_Interrupt, 0x0B, 2, 1),   BIT(Disable_DMA_Draw_BTE_Interrupt, 0x0B, 2, 0),
      BIT(Enable_PWM1_Interrupt, 0x0B, 1, 1),           BIT(Disable_PWM1_Interrupt, 0x0B, 1, 0),
      BIT(Enable_PWM0_Interrupt, 0x0B, 0, 1),           BIT(Disable_PWM0_Interrupt, 0x0B, 0, 0),
      BIT(Mask_Resume_Interrupt_Flag, 0x0D, 7, 1),      BIT(Enable_Resume_Interrupt_Flag, 0x0D, 7, 0),
      BIT(Mask_ExtInterrupt_Input_Flag, 0x0D, 6, 1),    BIT(Enable_ExtInterrupt_Inpur_Flag, 0x0D, 6, 0),
      BIT(Mask_I2CM_Interrupt_Flag, 0x0D, 5, 1),        BIT(Enable_I2CM_Interrupt_Flag, 0x0D, 5, 0),
      BIT(Mask_Vsync_Interrupt_Flag, 0x0D, 4, 1),       BIT(Enable_Vsync_Interrupt_Flag, 0x0D, 4, 0),
      BIT(Mask_KeyScan_Interrupt_Flag, 0x0D, 3, 1),     BIT(Enable_KeyScan_Interrupt_Flag, 0x0D, 3, 0),
      BIT(Mask_Draw_BTE_Interrupt_Flag, 0x0D, 2, 1),    BIT(Enable_Draw_BTE_Interrupt_Flag, 0x0D, 2, 0),
      BIT(Mask_PWM1_Interrupt_Flag, 0x0D, 1, 1),        BIT(Enable_PWM1_Interrupt_Flag, 0x0D, 1, 0),
      BIT(Mask_PWM0_Interrupt_Flag, 0x0D, 0, 1),        BIT(Enable_PWM0_Interrupt_Flag, 0x0D, 0, 0),
      BIT(Enable_GPIOF_PullUp, 0x0E, 5, 1),             BIT(Disable_GPIOF_PullUp, 0x0E, 5, 0),
      BIT(Enable_GPIOE_PullUp, 0x0E, 4, 1),             BIT(Disable_GPIOE_PullUp, 0x0E, 4, 0),
      BIT(Enable_GPIOD_PullUp, 0x0E, 3, 1),             BIT(Disable_GPIOD_PullUp, 0x0E, 3, 0),
      BIT(Enable_GPIOC_PullUp, 0x0E, 2, 1),             BIT(Disable_GPIOC_PullUp, 0x0E, 2, 0),
      BIT(Enable_XDB15_8_PullUp, 0x0E, 1, 1),           BIT(Disable_XDB15_8_PullUp, 0x0E, 1, 0),
      BIT(Enable_XDB7_0_PullUp, 0x0E, 0, 1),            BIT(Disable_XDB7_0_PullUp, 0x0E, 0, 0),
      BIT(XPDAT18_Set_GPIO_D7, 0x0F, 7, 0),             BIT(XPDAT18_Set_KOUT4, 0x0F, 7, 1),
      BIT(XPDAT17_Set_GPIO_D5, 0x0F, 6, 0),             BIT(XPDAT17_Set_KOUT2, 0x0F, 6, 1),
      BIT(XPDAT16_Set_GPIO_D4, 0x0F, 5, 0),             BIT(XPDAT16_Set_KOUT1, 0x0F, 5, 1),
      BIT(XPDAT9_Set_GPIO_D3, 0x0F, 4, 0),              BIT(XPDAT9_Set_KOUT3, 0x0F, 4, 1),
      BIT(XPDAT8_Set_GPIO_D2, 0x0F, 3, 0),              BIT(XPDAT8_Set_KIN3, 0x0F, 3, 1),
      BIT(XPDAT2_Set_GPIO_D6, 0x0F, 2, 0),              BIT(XPDAT2_Set_KIN4, 0x0F, 2, 1),
      BIT(XPDAT1_Set_GPIO_D1, 0x0F, 1, 0),              BIT(XPDAT1_Set_KIN2, 0x0F, 1, 1),
      BIT(XPDAT0_Set_GPIO_D0, 0x0F, 0, 0),              BIT(XPDAT0_Set_KIN1, 0x0F, 0, 1),
  });
}

// Register 0x0C is write-1-to-clear and the clear is a read-modify-write, so
// the byte written back holds every flag that was pending, plus the named one.
TEST_F(InterruptTest, ClearingAFlagWritesBackEveryFlagThatWasSet) {
  // The clear mask is zero here, so the expected byte is the old value with the named bit ORed in.
  // With 0x5A pending, Clear_PWM0_Interrupt_Flag has to write 0x5B; with 0xFF pending, each of
  // these setters writes 0xFF.
  check_rmw({
      BIT(Clear_Resume_Interrupt_Flag, 0x0C, 7, 1),
      BIT(Clear_ExtInterrupt_Input_Flag, 0x0C, 6, 1),
      BIT(Clear_I2CM_Interrupt_Flag, 0x0C, 5, 1),
      BIT(Clear_Vsync_Interrupt_Flag, 0x0C, 4, 1),
      BIT(Clear_KeyScan_Interrupt_Flag, 0x0C, 3, 1),
      BIT(Clear_Draw_BTE_Interrupt_Flag, 0x0C, 2, 1),
      BIT(Clear_PWM1_Interrupt_Flag, 0x0C, 1, 1),
      BIT(Clear_PWM0_Interrupt_Flag, 0x0C, 0, 1),
  });
  // 0x18 already holds bit 3, so the OR leaves it alone and the pending bit 4 goes back as a 1
  // too. With nothing pending, the named bit is written by itself. 0x90 with bit 0 added gives
  // 0x91.
  check_cases({
      {"key-scan clear with flags 0x18", Clear_KeyScan_Interrupt_Flag, {{0x0C, 0x18}}, "C0C R D18"},
      {"key-scan clear with no flag set", Clear_KeyScan_Interrupt_Flag, {{0x0C, 0x00}}, "C0C R D08"},
      {"PWM0 clear with resume and VSYNC pending", Clear_PWM0_Interrupt_Flag, {{0x0C, 0x90}}, "C0C R D91"},
  });
}

TEST_F(InterruptTest, WorkedValues) {
  // 0x01 with bit 4 set is 0x11, 0x3F with bit 1 cleared is 0x3D, and 0xFF with bit 2 cleared is
  // 0xFB. The two 0x0D rows undo each other, 0xF0 to 0xF1 and back.
  check_cases({
      {"Enable_Vsync_Interrupt on 0x01", Enable_Vsync_Interrupt, {{0x0B, 0x01}}, "C0B R D11"},
      {"Disable_PWM0_Interrupt on 0x11", Disable_PWM0_Interrupt, {{0x0B, 0x11}}, "C0B R D10"},
      {"Mask_PWM0_Interrupt_Flag on 0xF0", Mask_PWM0_Interrupt_Flag, {{0x0D, 0xF0}}, "C0D R DF1"},
      {"Enable_PWM0_Interrupt_Flag on 0xF1", Enable_PWM0_Interrupt_Flag, {{0x0D, 0xF1}}, "C0D R DF0"},
      {"Disable_XDB15_8_PullUp on 0x3F", Disable_XDB15_8_PullUp, {{0x0E, 0x3F}}, "C0E R D3D"},
      {"XPDAT2_Set_KIN4 on 0x00", XPDAT2_Set_KIN4, {{0x0F, 0x00}}, "C0F R D04"},
      {"XPDAT2_Set_GPIO_D6 on 0xFF", XPDAT2_Set_GPIO_D6, {{0x0F, 0xFF}}, "C0F R DFB"},
  });
}

TEST_F(InterruptTest, ReadingTheFlagsWritesNothing) {
  // The expected cycles are a select and one read. As 0x0C is write-1-to-clear, a byte written
  // back here would drop pending flags. check_reads also puts 0xFF in the high byte of the data
  // word, so the 0x00 row fails if that byte leaks into the result.
  check_reads({
      {"Read_Interrupt_status", [] { return unsigned(Read_Interrupt_status()); }, 0x0C, 0xAB, 0xAB},
      {"Read_Interrupt_status", [] { return unsigned(Read_Interrupt_status()); }, 0x0C, 0x00, 0x00},
  });
}
