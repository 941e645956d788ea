// The touch I2C bus primitives on the wires, against the FT5206 model.
#include <functional>

#include "board_fixture.h"
#include "ctiic.h"
#include "delay.h"
#include "vboard/ft5206_model.h"
#include "wire_trace.h"

class TouchBusTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    delay_init(168);
    CT_IIC_Init();
    board.record_pins(true);
    board.record_countdowns(true);
  }
  std::string trace() const { return wire_trace(board, kTouchWires); }
  int scl() const { return board.level(vb::Port::B, 0); }
  int sda() const { return board.level(vb::Port::F, 11); }
  bool sda_is_output() const { return board.mode(vb::Port::F, 11) == 1; }
};

TEST_F(TouchBusTest, InitMakesPushPullOutputsWithPullUpAndSetsNoLevel) {
  EXPECT_EQ(board.rcc_ahb1enr() & 0x22u, 0x22u);
  EXPECT_EQ(board.mode(vb::Port::B, 0), 1);
  EXPECT_EQ(board.mode(vb::Port::F, 11), 1);
  EXPECT_EQ(board.pull(vb::Port::B, 0), 1);
  EXPECT_EQ(board.pull(vb::Port::F, 11), 1);
  EXPECT_EQ(board.gpio_reg(vb::Port::B, 0x04) & 0x1u, 0u);
  EXPECT_EQ(board.gpio_reg(vb::Port::F, 0x04) & 0x800u, 0u);
  // The output latches keep their reset value until the first start.
  EXPECT_EQ(scl(), 0);
  EXPECT_EQ(sda(), 0);
}

TEST_F(TouchBusTest, PrimitivesPutTheirSequencesOnTheWires) {
  struct Case {
    const char* name;
    std::function<void()> before;
    std::function<void()> op;
    std::string expected;
  };
  const auto start = [] { CT_IIC_Start(); };
  const Case cases[] = {
      {"start after init (both lines low)", [] {}, start, "D1 C1 30 D0 2 C0"},
      {"start on an idle bus", [] { CT_IIC_Start(); CT_IIC_Ack(); CT_IIC_Stop(); }, start, "30 D0 2 C0"},
      {"ack", start, [] { CT_IIC_Ack(); }, "2 2 C1 2 C0"},
      {"nack", start, [] { CT_IIC_NAck(); }, "2 D1 2 C1 2 C0"},
      // SDA low on entry: a plain stop.
      {"stop after ack", [] { CT_IIC_Start(); CT_IIC_Ack(); }, [] { CT_IIC_Stop(); }, "C1 30 2 D1"},
      // SDA high on entry: SDA falls while SCL is high (a start), then rises.
      {"stop after nack", [] { CT_IIC_Start(); CT_IIC_NAck(); }, [] { CT_IIC_Stop(); }, "C1 30 D0 2 D1"},
      {"send 0x80", start, [] { CT_IIC_Send_Byte(0x80); },
       "2 D1 C1 2 C0 2 D0 " + repeat("C1 2 C0 2", 7)},
      {"send 0x01", start, [] { CT_IIC_Send_Byte(0x01); },
       "2 " + repeat("C1 2 C0 2", 7) + " D1 C1 2 C0 2"},
  };
  for (const Case& c : cases) {
    board.reset();
    delay_init(168);
    CT_IIC_Init();
    c.before();
    board.record_pins(true);
    board.record_countdowns(true);
    board.clear_records();
    c.op();
    EXPECT_EQ(trace(), c.expected) << c.name;
  }
}

TEST_F(TouchBusTest, SendByteDrivesEachBitForOneRisingEdgeMostSignificantFirst) {
  const struct {
    uint8_t byte;
    std::vector<int> bits;
  } cases[] = {
      {0x80, {1, 0, 0, 0, 0, 0, 0, 0}},
      {0x01, {0, 0, 0, 0, 0, 0, 0, 1}},
      {0xA5, {1, 0, 1, 0, 0, 1, 0, 1}},
  };
  for (const auto& c : cases) {
    CT_IIC_Start();
    board.clear_records();
    CT_IIC_Send_Byte(c.byte);
    EXPECT_EQ(bits_at_rising_edges(board, kTouchWires, 0), c.bits) << int(c.byte);
    EXPECT_EQ(scl(), 0) << "no ninth clock";
    CT_IIC_NAck();
    CT_IIC_Stop();
  }
}

TEST_F(TouchBusTest, WaitAckReturnsAtTheFirstLowReadingAndLeavesSclLow) {
  vb::Ft5206Model ctp;
  CT_IIC_Start();
  CT_IIC_Send_Byte(0x70);
  board.clear_records();
  EXPECT_EQ(CT_IIC_Wait_Ack(), 0);
  // One wait before the reading; SDA stays an input.
  // The slave lets go of SDA when the ninth clock ends.
  EXPECT_EQ(trace(), "C1 2 C0 D1");
  EXPECT_EQ(scl(), 0);
  EXPECT_FALSE(sda_is_output());
}

TEST_F(TouchBusTest, WaitAckGivesUpOnThe251stHighReadingWithTheBusStopped) {
  CT_IIC_Start();
  CT_IIC_Send_Byte(0x70);  // nobody there
  board.clear_records();
  EXPECT_EQ(CT_IIC_Wait_Ack(), 1);
  // SDA released to the pull-up, the ninth clock, one wait before the first
  // reading and 250 between the 251 readings, then the stop (shown as a start
  // and the stop, because the latch is high).
  EXPECT_EQ(trace(), "D1 C1 2 " + repeat("2", 250) + " 30 D0 2 D1");
  EXPECT_EQ(scl(), 1);
  EXPECT_EQ(sda(), 1);
  EXPECT_TRUE(sda_is_output());
}

TEST_F(TouchBusTest, WaitAckTakesAnAcknowledgeThatComesOnTheLastReading) {
  // A slave that pulls SDA low only during the 250th pause: the 251st reading
  // still sees it.
  CT_IIC_Start();
  CT_IIC_Send_Byte(0x70);
  int waits = 0;
  board.set_countdown_listener([&](uint32_t) {
    if (++waits == 251) board.drive(vb::Port::F, 11, vb::Drive::Low);
  });
  EXPECT_EQ(CT_IIC_Wait_Ack(), 0);
  EXPECT_EQ(waits, 251);
  EXPECT_EQ(scl(), 0);
}

TEST_F(TouchBusTest, ReadByteEndsWithAckOrNackAsAsked) {
  vb::Ft5206Model ctp;
  CT_IIC_Start();
  CT_IIC_Send_Byte(0x70);
  CT_IIC_Wait_Ack();
  CT_IIC_Send_Byte(0xA1);
  CT_IIC_Wait_Ack();
  CT_IIC_Start();
  CT_IIC_Send_Byte(0x71);
  CT_IIC_Wait_Ack();
  board.clear_records();
  EXPECT_EQ(CT_IIC_Read_Byte(1), 0x30);
  // 30 us before the first clock, no wait between a rising edge and the sample.
  const std::string t = trace();
  EXPECT_EQ(t.substr(0, 3), "30 ");
  EXPECT_EQ(sda(), 0) << "ACK: SDA driven low";
  EXPECT_TRUE(sda_is_output());
  EXPECT_EQ(CT_IIC_Read_Byte(0), 0x03);
  EXPECT_EQ(sda(), 1) << "NACK: SDA driven high";
  EXPECT_EQ(scl(), 0);
  CT_IIC_Stop();
  EXPECT_EQ(ctp.log_text(), "S 70+ A1+ S 71+ 30+ 03- P");
}

TEST_F(TouchBusTest, AbsentSlaveReadsAllOnesAndAStuckOneAllZeros) {
  vb::Ft5206Model ctp;
  ctp.set_absent(true);
  CT_IIC_Start();
  CT_IIC_Send_Byte(0x71);
  EXPECT_EQ(CT_IIC_Wait_Ack(), 1);
  EXPECT_EQ(CT_IIC_Read_Byte(0), 0xFF);
  CT_IIC_Stop();

  ctp.set_absent(false);
  ctp.set_hold_sda_low(true);
  CT_IIC_Start();
  CT_IIC_Send_Byte(0x71);
  EXPECT_EQ(CT_IIC_Wait_Ack(), 0) << "a stuck SDA looks like an acknowledge";
  EXPECT_EQ(CT_IIC_Read_Byte(0), 0x00);
  CT_IIC_Stop();
  EXPECT_EQ(sda(), 0) << "no bus recovery";
}
