// Power modes, I2C master, GPIO and key scan, registers 0xDF-0xFF.
#include "setter_fixture.h"

using PowerTest = SetterTest;

TEST_F(PowerTest, PowerModesAreWholeWrites) {
  // Standby writes 0x01 and then 0x81, so bit 7 rises in a second write, after the low bits are in
  // place; suspend and sleep need one write. No row holds a status read: these setters return
  // without waiting for the mode change.
  check_cases({
      {"normal", Power_Normal_Mode, {{0xDF, 0x83}}, "CDF D00"},
      {"normal from standby", Power_Normal_Mode, {{0xDF, 0x81}}, "CDF D00"},
      {"standby selects 0xDF twice", Power_Saving_Standby_Mode, {}, "CDF D01 CDF D81"},
      {"suspend", Power_Saving_Suspend_Mode, {}, "CDF D82"},
      {"sleep", Power_Saving_Sleep_Mode, {}, "CDF D83"},
  });
}

TEST_F(PowerTest, I2cMasterWritesAndCommands) {
  // Command bytes for 0xE9 are combinations: 0x90 is the plain write 0x10 plus bit 7, and 0x68 is
  // the plain read 0x20 plus the stop bit 0x40 and bit 3. None of the calls polls for the end of a
  // transfer.
  check_cases({
      {"clock prescale 300", [] { QX560_I2CM_Clock_Prescale(300); }, {}, "CE5 D2C CE6 D01"},
      {"transmit data", [] { QX560_I2CM_Transmit_Data(0xA0); }, {}, "CE7 DA0"},
      {"write with start", QX560_I2CM_Write_With_Start, {}, "CE9 D90"},
      {"write", QX560_I2CM_Write, {}, "CE9 D10"},
      {"read with ACK", QX560_I2CM_Read_With_Ack, {}, "CE9 D20"},
      {"read with NACK and stop", QX560_I2CM_Read_With_Nack, {}, "CE9 D68"},
      {"stop", QX560_I2CM_Stop, {}, "CE9 D40"},
  });
}

// Expands to two initialisers, the label and the operation of a ReadCase; the row adds the
// register, its value and the result.
#define READ(fn) #fn, [] { return unsigned(fn()); }

TEST_F(PowerTest, ReadsReturnTheRegisterOrItsBit) {
  // Single-bit readers get one value with their bit set and one with all the others set: for
  // QX560_I2CM_Bus_Busy, 0x40 gives 1 and 0xBF gives 0. Numbers_of_Key_Hit keeps bits 1:0, so 0xFE
  // gives 2 and 0x9C gives 0.
  check_reads({
      {READ(QX560_I2CM_Receiver_Data), 0xE8, 0x5A, 0x5A},
      {READ(QX560_I2CM_Check_Slave_ACK), 0xEA, 0x80, 1},
      {READ(QX560_I2CM_Check_Slave_ACK), 0xEA, 0xFF, 1},
      {READ(QX560_I2CM_Check_Slave_ACK), 0xEA, 0x7F, 0},
      {READ(QX560_I2CM_Bus_Busy), 0xEA, 0x40, 1},
      {READ(QX560_I2CM_Bus_Busy), 0xEA, 0xBF, 0},
      {READ(QX560_I2CM_transmit_Progress), 0xEA, 0x02, 1},
      {READ(QX560_I2CM_transmit_Progress), 0xEA, 0xFD, 0},
      {READ(QX560_I2CM_Arbitration), 0xEA, 0x01, 1},
      {READ(QX560_I2CM_Arbitration), 0xEA, 0xFE, 0},
      {READ(Read_GPIO_A_7_0), 0xF1, 0xA1, 0xA1},
      {READ(Read_GPIO_B_7_0), 0xF2, 0xB2, 0xB2},
      {READ(Read_GPIO_C_7_0), 0xF4, 0xC4, 0xC4},
      {READ(Read_GPIO_D_7_0), 0xF6, 0xD6, 0xD6},
      {READ(Read_GPIO_E_7_0), 0xF8, 0xE8, 0xE8},
      {READ(Read_GPIO_F_7_0), 0xFA, 0xFA, 0xFA},
      {READ(Numbers_of_Key_Hit), 0xFC, 0xFF, 3},
      {READ(Numbers_of_Key_Hit), 0xFC, 0xFE, 2},
      {READ(Numbers_of_Key_Hit), 0xFC, 0x9C, 0},
      {READ(Read_Key_Strobe_Data_0), 0xFD, 0x01, 0x01},
      {READ(Read_Key_Strobe_Data_1), 0xFE, 0x80, 0x80},
      {READ(Read_Key_Strobe_Data_2), 0xFF, 0x3C, 0x3C},
  });
}

TEST_F(PowerTest, SlaveAcknowledgeIsBitSevenWhateverTheOtherBitsHold) {
  // The counter is wider than a byte because a uint8_t would wrap from 255 to 0 and the loop would
  // never end.
  for (unsigned v = 0; v < 256; v++) {
    fresh_controller();
    ctl.reg[0xEA] = static_cast<uint8_t>(v);
    EXPECT_EQ(QX560_I2CM_Check_Slave_ACK(), v >> 7) << v;
    EXPECT_LE(Numbers_of_Key_Hit(), 3);
  }
}

TEST_F(PowerTest, GpioWritesAreWholeBytes) {
  // Nothing is read first, so a caller changing one pin must supply the other seven bits as well.
  check_cases({
      {"A direction", [] { Set_GPIO_A_In_Out(0x0F); }, {}, "CF0 D0F"},
      {"A data", [] { Write_GPIO_A_7_0(0xA5); }, {}, "CF1 DA5"},
      {"B data: all eight bits", [] { Write_GPIO_B_7_4(0x5F); }, {}, "CF2 D5F"},
      {"C direction", [] { Set_GPIO_C_In_Out(0x80); }, {}, "CF3 D80"},
      {"C data", [] { Write_GPIO_C_7_0(0x7F); }, {}, "CF4 D7F"},
      {"D direction", [] { Set_GPIO_D_In_Out(0x01); }, {}, "CF5 D01"},
      {"D data", [] { Write_GPIO_D_7_0(0xFE); }, {}, "CF6 DFE"},
      {"E direction", [] { Set_GPIO_E_In_Out(0x33); }, {}, "CF7 D33"},
      {"E data", [] { Write_GPIO_E_7_0(0xCC); }, {}, "CF8 DCC"},
      {"F direction", [] { Set_GPIO_F_In_Out(0x00); }, {}, "CF9 D00"},
      {"F data", [] { Write_GPIO_F_7_0(0xFF); }, {}, "CFA DFF"},
  });
}

TEST_F(PowerTest, KeyScanSetters) {
  check_rmw({
      RMW(Long_Key_enable, 0xFB, 0x00, 0x40),
      RMW(Key_Scan_Wakeup_Function_Enable, 0xFC, 0x00, 0x80),
  });
  // Key_Scan_Freg replaces bits 3:0 with the argument's bits 2:0: 0xA8 drops to 0xA0, then 7 makes
  // it 0xA7. Long_Key_Timing_Adjustment ORs in bits 4:2 of its argument, so 0xE3 contributes
  // nothing to 0x41.
  check_cases({
      {"frequency 0x0F: 111 into 2:0, bit 3 cleared, 7:4 kept", [] { Key_Scan_Freg(0x0F); }, {{0xFB, 0xA8}},
       "CFB R DA7"},
      {"frequency 0 clears 3:0", [] { Key_Scan_Freg(0xF0); }, {{0xFB, 0xFF}}, "CFB R DF0"},
      {"frequency 5", [] { Key_Scan_Freg(5); }, {{0xFB, 0x42}}, "CFB R D45"},
      {"long-key timing adds bits and clears none",
       [] {
         Long_Key_Timing_Adjustment(0x08);
         // ORed onto the 0x08 left by the call before, this gives 0x0C, not 0x04.
         Long_Key_Timing_Adjustment(0x04);
       },
       {{0xFC, 0x00}}, "CFC R D08 CFC R D0C", {{0xFC, 0x0C}}},
      {"long-key timing ignores bits outside 4:2", [] { Long_Key_Timing_Adjustment(0xE3); }, {{0xFC, 0x41}},
       "CFC R D41"},
  });
}
