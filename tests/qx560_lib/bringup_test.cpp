// Controller bring-up of the 1024x600 profile: reset pulse, start-up check,
// PLLs, SDRAM and panel set-up, against a register-file stand-in.
//
// The busy loops Delay_ms/Delay_us take no virtual time, so the tests state
// the order of the bus cycles and pin changes, not their spacing.
#include <algorithm>

#include "hostbus.h"
#include "stm32f4xx_gpio.h"
#include "lib_fixture.h"
#include "qx560_lib.h"
#include "qx560_lib_pll.h"

class LibBringUpTest : public LibTest {
 protected:
  void SetUp() override {
    LibTest::SetUp();
    Parallel_Init();  // PG15 an output, low: the controller held in reset
    ctl.status = 0x54;  // running, SDRAM ready, FIFOs empty
    board.record_pins(true);
    board.clear_records();
  }
  // For the start-up check alone: the controller released already, so each
  // reset is exactly one low level on PG15.
  void released() {
    GPIO_SetBits(GPIOG, GPIO_Pin_15);
    board.clear_records();
  }
  // Levels PG15 took, in order.
  std::vector<int> reset_line() const {
    std::vector<int> out;
    for (const vb::PinChange& p : board.pin_changes())
      if (p.port == int(vb::Port::G) && p.pin == 15) out.push_back(p.level);
    return out;
  }
  int resets() const {
    const std::vector<int> l = reset_line();
    return static_cast<int>(std::count(l.begin(), l.end(), 0));
  }
};

// The whole sequence of the 1024x600 bring-up, from a controller whose
// registers read 0 after reset.
TEST_F(LibBringUpTest, FullBringUpWritesEveryRegisterInOrder) {
  QX560_Init();
  Seq e;
  e.s().c(0x01).r();                                        // bus check
  e.s().c(0x01).r().c(0x01).d(0x80).s().c(0x01).r();         // start-up check: PLL enable written once
  e.s();                                                    // running
  e.w(0x05, 0xCA).w(0x07, 0xCA).w(0x09, 0xCA);              // PLLs: OD 3, R 5, N bit 8
  e.w(0x06, 0x5A).w(0x08, 0xC8).w(0x0A, 0xC8);              //       N = 90, 200, 200
  e.c(0x00).d(0x80);                                        // take the PLL parameters
  e.w(0xE0, 0x20).w(0xE1, 0x03).w(0xE2, 0x0B).w(0xE3, 0x03).w(0xE4, 0x01).s();  // SDRAM, 779
  e.m(0x01, 0x90).m(0x01, 0x91);                            // 16-bit TFT, 16-bit host bus
  e.m(0x02, 0x40).m(0x02, 0x40);                            // 16 bpp on the 16-bit bus, left-right top-down
  e.m(0x03, 0x00).m(0x03, 0x00);                            // graphic mode, SDRAM
  e.m(0x12, 0x80).m(0x12, 0x80).m(0x12, 0x80);              // falling edge, top-bottom, RGB
  e.m(0x13, 0x80).m(0x13, 0xC0).m(0x13, 0xC0);              // HSYNC, VSYNC, DE active high
  e.w(0x14, 0x7F).w(0x15, 0x00).w(0x1A, 0x57).w(0x1B, 0x02);  // 1024 x 600
  e.w(0x16, 0x0A).w(0x17, 0x00).w(0x18, 0x04).w(0x19, 0x00);  // 88, 40, 10
  e.w(0x1C, 0x1F).w(0x1D, 0x00).w(0x1E, 0x02).w(0x1F, 0x09);  // 32, 3, 10
  e.m(0x5E, 0x00).m(0x5E, 0x01);                            // XY addressing, 16 bpp canvas
  e.s().c(0x01).r();                                        // bus check again
  EXPECT_EQ(cycles(), e.v);

  EXPECT_EQ(board.console_text(), "Status:0x54\r\nR01h:0x0\r\nStatus:0x54\r\nR01h:0x91\r\n");
  EXPECT_EQ(SCLK, 45);
  EXPECT_EQ(MCLK, 100);
  EXPECT_EQ(CCLK, 100);
  // One reset pulse, before the first bus cycle, leaving the line high. The
  // first high is the pin set-up passing through input mode (pull-up) for
  // one register write while the line is still held low.
  EXPECT_EQ(reset_line(), (std::vector<int>{1, 0, 1, 0, 1}));
  EXPECT_LT(board.pin_changes().back().time, board.bus_cycles().front().time);
}

TEST_F(LibBringUpTest, HardwareResetPulsesPG15LowAndLeavesItHigh) {
  QX560_HW_Reset();
  EXPECT_EQ(reset_line(), (std::vector<int>{1, 0, 1, 0, 1}));  // from low: set-up glitch, high, low, high
  board.clear_records();
  QX560_HW_Reset();
  EXPECT_EQ(reset_line(), (std::vector<int>{0, 1}));  // from high: one low pulse
  EXPECT_EQ(board.level(vb::Port::G, 15), 1);
  EXPECT_EQ(board.mode(vb::Port::G, 15), 1);
  EXPECT_EQ(board.pull(vb::Port::G, 15), 1);
  EXPECT_EQ((board.gpio_reg(vb::Port::G, 0x08) >> 30) & 3, 2u);  // 50 MHz
  EXPECT_TRUE(board.rcc_ahb1enr() & 0x40);
  EXPECT_TRUE(board.bus_cycles().empty());
}

TEST_F(LibBringUpTest, StartUpCheckEndsAtOnceWhenThePllIsEnabled) {
  released();
  for (uint8_t reg01 : {0x80, 0xFF, 0x91}) {
    board.clear_records();
    ctl.reg[0x01] = reg01;
    System_Check_Temp();
    EXPECT_EQ(cycles(), Seq().s().c(0x01).r().v);
    EXPECT_EQ(ctl.reg[0x01], reg01);  // nothing written: the other bits survive
    EXPECT_EQ(resets(), 0);
  }
}

TEST_F(LibBringUpTest, StartUpCheckWritesThePllEnableWhileItReadsClear) {
  released();
  ctl.reg[0x01] = 0x13;
  ctl.high_byte = 0x80;  // bit 7 of the high byte is not the PLL enable bit
  System_Check_Temp();
  EXPECT_EQ(cycles(), Seq().s().c(0x01).r().c(0x01).d(0x80).s().c(0x01).r().v);
  EXPECT_EQ(ctl.reg[0x01], 0x80);
  EXPECT_EQ(resets(), 0);
}

// Every fifth poll that finds the controller not running resets it, and the
// count starts again from 0.
TEST_F(LibBringUpTest, StartUpCheckResetsOnEveryFifthNotRunningPoll) {
  released();
  struct Case {
    int not_running;
    int resets;
  };
  for (const Case& k : {Case{4, 0}, Case{5, 1}, Case{9, 1}, Case{10, 2}}) {
    board.clear_records();
    ctl.reg[0x01] = 0x80;
    ctl.status_seq.assign(k.not_running, 0x02);
    System_Check_Temp();
    EXPECT_EQ(cycles(), Seq().s(k.not_running).s().c(0x01).r().v) << k.not_running;
    EXPECT_EQ(resets(), k.resets) << k.not_running;
    EXPECT_EQ(board.level(vb::Port::G, 15), 1);
  }
}

TEST_F(LibBringUpTest, ResetFallsBetweenTheFifthAndSixthPoll) {
  released();
  ctl.reg[0x01] = 0x80;
  ctl.status_seq.assign(5, 0x02);
  System_Check_Temp();
  const auto& bus = board.bus_cycles();
  ASSERT_EQ(bus.size(), 8u);
  EXPECT_EQ(reset_line(), (std::vector<int>{0, 1}));
  for (const vb::PinChange& p : board.pin_changes()) {
    EXPECT_GT(p.time, bus[4].time);
    EXPECT_LT(p.time, bus[5].time);
  }
}

// A poll that finds the PLL enable bit clear neither counts nor clears the
// count of not-running polls.
TEST_F(LibBringUpTest, PllRewriteDoesNotRestartTheNotRunningCount) {
  released();
  ctl.reg[0x01] = 0x00;
  ctl.status_seq = {0x02, 0x02, 0x02, 0x50, 0x02, 0x02};
  System_Check_Temp();
  EXPECT_EQ(cycles(), Seq().s(3).s().c(0x01).r().c(0x01).d(0x80).s(2).s().c(0x01).r().v);
  EXPECT_EQ(resets(), 1);
}

TEST_F(LibBringUpTest, PllSetUpWritesTheParameterBytesThenReconfigures) {
  QX560_PLL_Initial();
  EXPECT_EQ(cycles(), Seq()
                          .w(0x05, 0xCA)
                          .w(0x07, 0xCA)
                          .w(0x09, 0xCA)
                          .w(0x06, 0x5A)
                          .w(0x08, 0xC8)
                          .w(0x0A, 0xC8)
                          .w(0x00, 0x80)
                          .v);
}

TEST(LibPllClocks, RoundToTheNearestMegahertzAndClamp) {
  struct Case {
    u32 rate;
    u8 factor, sclk, mclk, cclk;
  };
  const Case cases[] = {
      {44969400, 3, 45, 100, 100},  // 1024x600
      {9359520, 2, 9, 18, 18},      // 480x272: first decimal 3, rounded down
      {12500000, 3, 13, 39, 39},    // a half rounds up
      {12499999, 3, 12, 36, 36},
      {69500000, 3, 65, 100, 100},  // rounds to 70, clamped to 65
      {999999, 3, 1, 3, 3},
      {0, 3, 0, 0, 0},
      // Above 85 MHz the tripled clock no longer fits 8 bits: it is clamped
      // to 100 rather than wrapped (86 x 3 = 258 would wrap to 2).
      {86000000, 3, 65, 100, 100},
      {90000000, 3, 65, 100, 100},
      {300000000, 2, 65, 100, 100},  // even the pixel clock alone exceeds 8 bits
  };
  for (const Case& c : cases) {
    const QX560_Clocks k = QX560_PLL_Clocks(c.rate, c.factor);
    EXPECT_EQ(k.sclk, c.sclk) << c.rate;
    EXPECT_EQ(k.mclk, c.mclk) << c.rate;
    EXPECT_EQ(k.cclk, c.cclk) << c.rate;
  }
}

TEST_F(LibBringUpTest, SdramIntervalFollowsTheMemoryClock) {
  struct Case {
    u8 mclk;
    u8 lo, hi;
  };
  // 0 would divide by zero: it is taken as 1 MHz, the shortest interval.
  for (const Case& c : {Case{100, 0x0B, 0x03}, Case{10, 0x4C, 0x00}, Case{18, 0x8C, 0x00}, Case{1, 0x05, 0x00},
                        Case{255, 0x2A, 0x0A}, Case{0, 0x05, 0x00}}) {
    board.clear_records();
    QX560_SDRAM_initail(c.mclk);
    EXPECT_EQ(cycles(), Seq().w(0xE0, 0x20).w(0xE1, 0x03).w(0xE2, c.lo).w(0xE3, c.hi).w(0xE4, 0x01).s().v)
        << int(c.mclk);
  }
}

TEST_F(LibBringUpTest, SdramSetUpWaitsUntilTheSdramIsReady) {
  ctl.status_seq = {0x50, 0x50, 0x50};
  QX560_SDRAM_initail(100);
  const std::vector<std::string> c = cycles();
  EXPECT_EQ(std::vector<std::string>(c.end() - 5, c.end()), (std::vector<std::string>{"D01", "S", "S", "S", "S"}));
}

TEST_F(LibBringUpTest, InitWaitsForTheControllerToRunBeforeThePlls) {
  ctl.reg[0x01] = 0x80;
  // bus check, start-up check (running), then three polls still not running
  ctl.status_seq = {0x54, 0x54, 0x56, 0x56, 0x56};
  QX560_Init();
  const std::vector<std::string> c = cycles();
  const Seq head = Seq().s().c(0x01).r().s().c(0x01).r().s(4).c(0x05);
  EXPECT_EQ(std::vector<std::string>(c.begin(), c.begin() + head.v.size()), head.v);
}
