// PWM timer registers, 0x84-0x8F.
#include "setter_fixture.h"

using PwmTest = SetterTest;

TEST_F(PwmTest, FieldSettersClearAndSetTheirBitsOnly) {
  // Rows use RMW with both masks spelled out because some setters clear less than their whole
  // field: Select_PWM0_is_GPIO_C7 clears bit 1 and leaves bit 0 as it was. The dividers do cover
  // theirs, so divide by 2 clears bit 7 and sets bit 6. Both timers share 0x85 and 0x86, so a
  // setter for one must not touch the other's bits.
  check_rmw({
      RMW(Select_PWM1_Clock_Divided_By_1, 0x85, 0xC0, 0x00),
      RMW(Select_PWM1_Clock_Divided_By_2, 0x85, 0x80, 0x40),
      RMW(Select_PWM1_Clock_Divided_By_4, 0x85, 0x40, 0x80),
      RMW(Select_PWM1_Clock_Divided_By_8, 0x85, 0x00, 0xC0),
      RMW(Select_PWM0_Clock_Divided_By_1, 0x85, 0x30, 0x00),
      RMW(Select_PWM0_Clock_Divided_By_2, 0x85, 0x20, 0x10),
      RMW(Select_PWM0_Clock_Divided_By_4, 0x85, 0x10, 0x20),
      RMW(Select_PWM0_Clock_Divided_By_8, 0x85, 0x00, 0x30),
      RMW(Select_PWM1_is_ErrorFlag, 0x85, 0x08, 0x00),
      RMW(Select_PWM1, 0x85, 0x04, 0x08),
      RMW(Select_PWM1_is_Osc_Clock, 0x85, 0x00, 0x0C),
      RMW(Select_PWM0_is_GPIO_C7, 0x85, 0x02, 0x00),
      RMW(Select_PWM0, 0x85, 0x01, 0x02),
      RMW(Select_PWM0_is_Core_Clock, 0x85, 0x00, 0x03),
      RMW(Enable_PWM1_Inverter, 0x86, 0x00, 0x40),
      RMW(Disable_PWM1_Inverter, 0x86, 0x40, 0x00),
      RMW(Auto_Reload_PWM1, 0x86, 0x00, 0x20),
      RMW(One_Shot_PWM1, 0x86, 0x20, 0x00),
      RMW(Start_PWM1, 0x86, 0x00, 0x10),
      RMW(Stop_PWM1, 0x86, 0x10, 0x00),
      RMW(Enable_PWM0_Dead_Zone, 0x86, 0x00, 0x08),
      RMW(Disable_PWM0_Dead_Zone, 0x86, 0x08, 0x00),
      RMW(Enable_PWM0_Inverter, 0x86, 0x00, 0x04),
      RMW(Disable_PWM0_Inverter, 0x86, 0x04, 0x00),
      RMW(Auto_Reload_PWM0, 0x86, 0x00, 0x02),
      RMW(One_Shot_PWM0, 0x86, 0x02, 0x00),
      RMW(Start_PWM0, 0x86, 0x00, 0x01),
      RMW(Stop_PWM0, 0x86, 0x01, 0x00),
  });
}

TEST_F(PwmTest, WorkedValues) {
  // The prescaler register takes the low byte of the argument minus one: 100 gives 0x63, 0 wraps
  // to 0xFF and 257 to 0x00. Rows with nullptr check the final register and not the bus cycles.
  // The 16-bit timer values go low byte first, so 300, or 0x12C, is sent as 2C, 01.
  check_cases({
      {"prescaler 1", [] { Set_PWM_Prescaler_1_to_256(1); }, {}, "C84 D00"},
      {"prescaler 256", [] { Set_PWM_Prescaler_1_to_256(256); }, {}, "C84 DFF"},
      {"prescaler 0 wraps", [] { Set_PWM_Prescaler_1_to_256(0); }, {}, "C84 DFF"},
      {"prescaler 257 wraps", [] { Set_PWM_Prescaler_1_to_256(257); }, {}, "C84 D00"},
      {"prescaler 100", [] { Set_PWM_Prescaler_1_to_256(100); }, {}, "C84 D63"},
      {"GPIO C7 after core clock leaves 01",
       [] {
         Select_PWM0_is_Core_Clock();
         // Bits 1:0 are 11 after the core clock; clearing bit 1 leaves 01, so the result depends
         // on what was selected before.
         Select_PWM0_is_GPIO_C7();
       },
       {{0x85, 0x00}}, nullptr, {{0x85, 0x01}}},
      {"GPIO C7 after PWM0 leaves 00",
       [] {
         Select_PWM0();
         // From 10 the same clear leaves 00.
         Select_PWM0_is_GPIO_C7();
       },
       {{0x85, 0x00}}, nullptr, {{0x85, 0x00}}},
      {"error flag after oscillator clock leaves 01",
       [] {
         Select_PWM1_is_Osc_Clock();
         // Timer 1's field sits at bits 3:2: 0x0C loses bit 3 and 0x04 remains.
         Select_PWM1_is_ErrorFlag();
       },
       {{0x85, 0x00}}, nullptr, {{0x85, 0x04}}},
      {"error flag after PWM1 leaves 00",
       [] {
         Select_PWM1();
         // Select_PWM1 left 0x08, so clearing bit 3 empties the field.
         Select_PWM1_is_ErrorFlag();
       },
       {{0x85, 0x00}}, nullptr, {{0x85, 0x00}}},
      {"divide by 2 after divide by 8 leaves 01, bits 5:0 kept",
       [] {
         Select_PWM1_Clock_Divided_By_8();
         // 0xED must lose bit 7 and keep bit 6, which gives 0x6D. A setter that only ORed its bit
         // in would leave the divider at 11.
         Select_PWM1_Clock_Divided_By_2();
       },
       {{0x85, 0x2D}}, "C85 R DED C85 R D6D"},
      {"Start_PWM1 keeps timer 0's bits", Start_PWM1, {{0x86, 0x0F}}, "C86 R D1F"},
      {"dead zone length", [] { Set_Timer0_Dead_Zone_Length(0xA5); }, {}, "C87 DA5"},
      {"timer 0 compare", [] { Set_Timer0_Compare_Buffer(0x1234); }, {}, "C88 D34 C89 D12"},
      {"timer 0 count", [] { Set_Timer0_Count_Buffer(0xFFFF); }, {}, "C8A DFF C8B DFF"},
      {"timer 1 compare 300", [] { Set_Timer1_Compare_Buffer(300); }, {}, "C8C D2C C8D D01"},
      {"timer 1 count", [] { Set_Timer1_Count_Buffer(1024); }, {}, "C8E D00 C8F D04"},
  });
}
