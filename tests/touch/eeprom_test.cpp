// The EEPROM I2C bus and the EEPROM access, against the AT24C02 model.
#include <cstdio>
#include <functional>
#include <memory>

#include "24cxx.h"
#include "board_fixture.h"
#include "delay.h"
#include "vboard/at24cxx_model.h"
#include "wire_trace.h"

class EepromBusTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    delay_init(168);
    AT24CXX_Init();
    board.record_pins(true);
    board.record_countdowns(true);
  }
  std::string trace() const { return wire_trace(board, kEepromWires); }
  int scl() const { return board.level(vb::Port::B, 8); }
  int sda() const { return board.level(vb::Port::B, 9); }
};

TEST_F(EepromBusTest, InitLeavesBothLinesHighAsFastPushPullOutputs) {
  EXPECT_EQ(board.rcc_ahb1enr() & 0x02u, 0x02u);
  for (int pin : {8, 9}) {
    EXPECT_EQ(board.mode(vb::Port::B, pin), 1) << pin;
    EXPECT_EQ(board.pull(vb::Port::B, pin), 1) << pin;
    EXPECT_EQ((board.gpio_reg(vb::Port::B, 0x08) >> (2 * pin)) & 3u, 3u) << pin;
  }
  EXPECT_EQ(scl(), 1);
  EXPECT_EQ(sda(), 1);
}

TEST_F(EepromBusTest, PrimitivesPutTheirSequencesOnTheWires) {
  struct Case {
    const char* name;
    std::function<void()> before;
    std::function<void()> op;
    std::string expected;
  };
  const auto start = [] { IIC_Start(); };
  const Case cases[] = {
      {"start", [] {}, start, "4 D0 4 C0"},
      // SDA rises right after SCL: always a plain stop.
      {"stop", start, [] { IIC_Stop(); }, "4 C1 D1 4"},
      {"ack", start, [] { IIC_Ack(); }, "2 C1 2 C0"},
      {"nack", start, [] { IIC_NAck(); }, "D1 2 C1 2 C0"},
      {"send 0x81", start, [] { IIC_Send_Byte(0x81); },
       "D1 2 C1 2 C0 2 D0 2 C1 2 C0 2 " + repeat("2 C1 2 C0 2", 5) + " D1 2 C1 2 C0 2"},
      // After the start SDA is an output at 0: turning it to an input lets
      // the pull-up raise it (nobody answers, so it reads 0xFF). Then eight
      // clocks with 2 us low and 1 us after each sample; the ACK or NACK
      // turns SDA back to an output, its latch still 0 from the start.
      {"read, ack", start, [] { EXPECT_EQ(IIC_Read_Byte(1), 0xFF); },
       "D1 2 C1 1 " + repeat("C0 2 C1 1", 7) + " C0 D0 2 C1 2 C0"},
      {"read, nack", start, [] { EXPECT_EQ(IIC_Read_Byte(0), 0xFF); },
       "D1 2 C1 1 " + repeat("C0 2 C1 1", 7) + " C0 D0 D1 2 C1 2 C0"},
  };
  for (const Case& c : cases) {
    board.reset();
    delay_init(168);
    AT24CXX_Init();
    c.before();
    board.record_pins(true);
    board.record_countdowns(true);
    c.op();
    EXPECT_EQ(trace(), c.expected) << c.name;
  }
}

TEST_F(EepromBusTest, MissingAcknowledgeIsFoundBy251BackToBackReadingsAndStopsTheBus) {
  // Time from the ninth clock's rising edge to the next SCL change: with an
  // acknowledge one reading, without one 251 readings (and the stop's turn of
  // SDA to output) follow the 1 us wait.
  auto ninth_clock_cycles = [&](bool present) {
    board.reset();
    delay_init(168);
    AT24CXX_Init();
    vb::At24cxxModel eeprom;
    eeprom.set_absent(!present);
    IIC_Start();
    IIC_Send_Byte(0xA0);
    board.record_pins(true);
    board.record_countdowns(true);
    const u8 r = IIC_Wait_Ack();
    EXPECT_EQ(r, present ? 0 : 1);
    uint64_t rise = 0, fall = 0;
    for (const auto& c : board.pin_changes()) {
      if (c.port != 1 || c.pin != 8) continue;
      if (c.level == 1 && rise == 0) rise = c.time;
      if (c.level == 0 && rise != 0 && fall == 0) fall = c.time;
    }
    if (!present) {
      EXPECT_EQ(trace(), "D1 1 C1 1 C0 D0 4 C1 D1 4");
      EXPECT_EQ(scl(), 1);
      EXPECT_EQ(sda(), 1);
      EXPECT_EQ(board.mode(vb::Port::B, 9), 1);
    }
    return fall - rise;
  };
  const uint64_t with_ack = ninth_clock_cycles(true);
  const uint64_t without = ninth_clock_cycles(false);
  // 250 more readings and one read-modify-write of the mode register.
  EXPECT_EQ(without - with_ack, 250 * vb::Board::kPeriphCost + 2 * vb::Board::kPeriphCost);
  EXPECT_LT(vb::cycles_to_s(without), 5e-6) << "found within a few microseconds";
}

TEST_F(EepromBusTest, ReadByteEndsWithNackOrAck) {
  vb::At24cxxModel eeprom;
  eeprom.set_byte(7, 0x5A);
  eeprom.set_byte(8, 0xC3);
  IIC_Start();
  IIC_Send_Byte(0xA0);
  IIC_Wait_Ack();
  IIC_Send_Byte(7);
  IIC_Wait_Ack();
  IIC_Start();
  IIC_Send_Byte(0xA1);
  IIC_Wait_Ack();
  EXPECT_EQ(IIC_Read_Byte(1), 0x5A);
  EXPECT_EQ(sda(), 0);
  EXPECT_EQ(IIC_Read_Byte(0), 0xC3);
  EXPECT_EQ(sda(), 1);
  EXPECT_EQ(scl(), 0);
  IIC_Stop();
  EXPECT_EQ(eeprom.log_text(), "S A0+ 07+ S A1+ 5A+ C3- P");
}

class EepromTest : public EepromBusTest {
 protected:
  // Made after the board's reset, which detaches every device.
  void SetUp() override {
    EepromBusTest::SetUp();
    model_ = std::make_unique<vb::At24cxxModel>();
  }
  vb::At24cxxModel& eeprom() { return *model_; }

 private:
  std::unique_ptr<vb::At24cxxModel> model_;
};

TEST_F(EepromTest, ByteTransactionsAndTheWriteCycleWait) {
  AT24CXX_WriteOneByte(40, 0x5C);
  EXPECT_EQ(eeprom().log_text(), "S A0+ 28+ 5C+ P");
  // The fixed 10 ms after the stop is the last wait of the write.
  ASSERT_FALSE(board.countdowns().empty());
  EXPECT_EQ(board.countdowns().back().reload, 10u * 21000u);
  eeprom().clear_log();
  EXPECT_EQ(AT24CXX_ReadOneByte(40), 0x5C);
  EXPECT_EQ(eeprom().log_text(), "S A0+ 28+ S A1+ 5C- P");
}

TEST_F(EepromTest, LenBytesAreLittleEndianAndReadHighestAddressFirst) {
  AT24CXX_WriteLenByte(40, 100000, 4);
  EXPECT_EQ(eeprom().byte(40), 0xA0);
  EXPECT_EQ(eeprom().byte(41), 0x86);
  EXPECT_EQ(eeprom().byte(42), 0x01);
  EXPECT_EQ(eeprom().byte(43), 0x00);
  eeprom().clear_log();
  EXPECT_EQ(AT24CXX_ReadLenByte(40, 4), 100000u);
  EXPECT_EQ(eeprom().log_text(),
            "S A0+ 2B+ S A1+ 00- P S A0+ 2A+ S A1+ 01- P S A0+ 29+ S A1+ 86- P S A0+ 28+ S A1+ A0- P");

  eeprom().set_byte(48, 0xFE);
  eeprom().set_byte(49, 0xFF);
  EXPECT_EQ(AT24CXX_ReadLenByte(48, 2), 0xFFFEu);
}

TEST_F(EepromTest, LengthsZeroAndAboveFour) {
  eeprom().clear_log();
  AT24CXX_WriteLenByte(40, 0x12345678, 0);
  EXPECT_EQ(AT24CXX_ReadLenByte(40, 0), 0u);
  u8 buf[2] = {1, 2};
  AT24CXX_Read(40, buf, 0);
  AT24CXX_Write(40, buf, 0);
  EXPECT_EQ(eeprom().log_text(), "");
  EXPECT_EQ(buf[0], 1);

  // Positions past the value's four bytes are written as 0, and a long read
  // returns the low four bytes; no shift of 32 bits or more is made.
  AT24CXX_WriteLenByte(60, 0x11223344, 6);
  const uint8_t expected[] = {0x44, 0x33, 0x22, 0x11, 0x00, 0x00};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(eeprom().byte(60 + i), expected[i]) << i;
  eeprom().set_byte(65, 0x99);
  EXPECT_EQ(AT24CXX_ReadLenByte(60, 6), 0x11223344u);
}

TEST_F(EepromTest, CheckWritesTheMarkerOnAFreshDevice) {
  EXPECT_EQ(eeprom().byte(255), 0xFF);
  EXPECT_EQ(AT24CXX_Check(), 0);
  EXPECT_EQ(eeprom().byte(255), 0x55);
  eeprom().clear_log();
  EXPECT_EQ(AT24CXX_Check(), 0);
  EXPECT_EQ(eeprom().log_text(), "S A0+ FF+ S A1+ 55- P") << "a marked device is only read";
}

TEST_F(EepromTest, AbsentDeviceReadsFFAndFailsTheCheck) {
  eeprom().set_absent(true);
  EXPECT_EQ(AT24CXX_ReadOneByte(40), 0xFF);
  EXPECT_EQ(AT24CXX_Check(), 1);
  AT24CXX_WriteOneByte(40, 0x00);
  EXPECT_EQ(eeprom().byte(40), 0xFF) << "lost without notice";
}

TEST_F(EepromTest, BuffersRunOnPastTheLastAddressAndControlBytesCarryTheBlock) {
  eeprom().set_byte(0, 0x42);
  eeprom().set_byte(6, 0x66);
  AT24CXX_ReadOneByte(5);  // leaves the device's address pointer at 6
  eeprom().clear_log();
  u8 buf[2] = {0, 0};
  AT24CXX_Read(0xFFFF, buf, 2);
  // 0xA0 + 2 x 255 reduced to 8 bits addresses nobody, so the address phase
  // is lost; the read phase's 0xA1 still reaches the device, which sends the
  // byte at its own pointer. The next address wraps to 0.
  EXPECT_EQ(buf[0], 0x66);
  EXPECT_EQ(buf[1], 0x42);
  EXPECT_EQ(eeprom().log_text(), "S 9E- P P S A1+ 66- P S A0+ 00+ S A1+ 42- P");

  u8 data[3] = {7, 8, 9};
  AT24CXX_Write(10, data, 3);
  EXPECT_EQ(eeprom().byte(10), 7);
  EXPECT_EQ(eeprom().byte(11), 8);
  EXPECT_EQ(eeprom().byte(12), 9);
  EXPECT_EQ(eeprom().bytes_programmed(), 3);
}

TEST_F(EepromTest, ContentsPersistThroughAFile) {
  const std::string path = ::testing::TempDir() + "eeprom_image.bin";
  AT24CXX_WriteOneByte(53, 0x0A);
  ASSERT_TRUE(eeprom().save_file(path));
  vb::At24cxxModel other;
  other.set_absent(true);
  ASSERT_TRUE(other.load_file(path));
  EXPECT_EQ(other.byte(53), 0x0A);
  EXPECT_EQ(other.byte(52), 0xFF);
  std::remove(path.c_str());
  EXPECT_FALSE(other.load_file(path));
}
