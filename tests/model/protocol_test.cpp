// Bus protocol, reset and start-up, status bits, busy timing, power modes
// and the PWM log of the controller model.
#include <vector>

#include "model_fixture.h"

using vb::Drive;
using vb::Port;

TEST_F(ModelTest, SelectionStaysThroughDataCyclesAndStatusReads) {
  cmd(0x12);
  data(0x40);
  EXPECT_EQ(status(), 0x50);  // a status read in between leaves the selection
  data(0x41);
  EXPECT_EQ(dread(), 0x41);
  EXPECT_EQ(dread(), 0x41);
  EXPECT_EQ(m->selected(), 0x12);
  // Neither the register after it nor the memory port received anything.
  EXPECT_EQ(m->reg(0x13), 0x00);
  // A command write takes only the low byte.
  board.fsmc_write(kCmd, 0x0513);
  data(0x22);
  EXPECT_EQ(m->reg(0x13), 0x22);
}

TEST_F(ModelTest, ReadModifyWriteKeepsEveryOtherField) {
  // The firmware's set-up changes fields of these registers one by one.
  struct Case {
    uint8_t reg, clear, set, expect;
  };
  const std::vector<Case> steps = {
      {0x01, 0x80, 0x80, 0x80}, {0x01, 0x08, 0x10, 0x90}, {0x01, 0x00, 0x01, 0x91},
      {0x02, 0xC0, 0x40, 0x40}, {0x02, 0x06, 0x00, 0x40}, {0x12, 0x00, 0x80, 0x80},
      {0x12, 0x07, 0x00, 0x80}, {0x12, 0x00, 0x40, 0xC0}, {0x13, 0x00, 0xC0, 0xC0},
      {0x85, 0x04, 0x08, 0x08}, {0x85, 0xC0, 0x00, 0x08}, {0x86, 0x00, 0x10, 0x10},
      {0xCC, 0x20, 0x10, 0x10}, {0xCD, 0x0C, 0x04, 0x04}, {0xCD, 0x00, 0xC1, 0xC5},
  };
  for (const Case& c : steps) {
    modify(c.reg, c.clear, c.set);
    EXPECT_EQ(rd(c.reg), c.expect) << "register 0x" << std::hex << int(c.reg);
  }
}

TEST_F(ModelTest, DataReadHighByteIsConfigurable) {
  wr(0x01, 0xAB);
  cmd(0x01);
  EXPECT_EQ(dread(), 0x00AB);
  m->set_data_read_high(0x12);
  EXPECT_EQ(dread(), 0x12AB);
}

TEST_F(ModelTest, ResetStateAsTheConsoleShowsIt) {
  EXPECT_EQ(status(), 0x50);
  EXPECT_EQ(rd(0x01), 0x00);
  // Canvas, active window and panel describe the panel size at address 0.
  EXPECT_EQ(m->panel_width(), 64);
  EXPECT_EQ(m->panel_height(), 48);
  EXPECT_EQ(rd(0x54) | rd(0x55) << 8, 64);
  EXPECT_EQ(rd(0x5C) | rd(0x5D) << 8, 48);
  EXPECT_EQ(rd(0x5E), 0x01);
  EXPECT_EQ(rd(0x10), 0x04);
}

TEST_F(ModelTest, DefaultResetStateIsA1024x600Panel) {
  vb::Qx560 big;
  EXPECT_EQ(big.panel_width(), 1024);
  EXPECT_EQ(big.panel_height(), 600);
  EXPECT_EQ(big.reg(0x14), 0x7F);
  EXPECT_EQ(big.reg(0x1A), 0x57);
  EXPECT_EQ(big.reg(0x1B), 0x02);
  EXPECT_EQ(big.reg(0x5A) | big.reg(0x5B) << 8, 1024);
}

TEST_F(ModelTest, HeldInResetWhilePG15IsLow) {
  wr(0x12, 0x40);
  board.drive(Port::G, 15, Drive::Low);
  EXPECT_TRUE(m->in_reset());
  EXPECT_EQ(status(), 0x02);
  wr(0x12, 0x55);  // ignored
  EXPECT_EQ(dread(), 0);
  EXPECT_EQ(m->cycles_in_reset(), 4u);
  board.drive(Port::G, 15, Drive::High);
  EXPECT_FALSE(m->in_reset());
  EXPECT_EQ(status(), 0x50);  // ready as soon as the line is released
  EXPECT_EQ(rd(0x12), 0x00);  // back at its reset value
}

TEST_F(ModelTest, NotReadyForKPollsAfterEachReset) {
  m->set_not_ready_polls(3);
  board.drive(Port::G, 15, Drive::Low);
  board.drive(Port::G, 15, Drive::High);
  std::vector<int> bit1;
  for (int i = 0; i < 5; ++i) bit1.push_back((status() >> 1) & 1);
  EXPECT_EQ(bit1, (std::vector<int>{1, 1, 1, 0, 0}));
  board.drive(Port::G, 15, Drive::Low);
  board.drive(Port::G, 15, Drive::High);
  EXPECT_EQ(status() & 0x02, 0x02);
}

// The firmware's start-up check: counts polls with status bit 1 set and
// resets the controller on the fifth; once bit 1 is clear it wants register
// 0x01 bit 7, writing 0x80 while it reads 0.
class StartupCheck : public ModelTest {
 protected:
  int hw_resets = 0;
  void hw_reset() {
    board.drive(Port::G, 15, Drive::High);
    board.drive(Port::G, 15, Drive::Low);
    board.drive(Port::G, 15, Drive::High);
    ++hw_resets;
  }
  bool check() {
    int counter = 0;
    for (int guard = 0; guard < 200; ++guard) {
      if (status() & 0x02) {
        ++counter;
      } else if (rd(0x01) & 0x80) {
        return true;
      } else {
        wr(0x01, 0x80);
      }
      if (counter == 5) {
        hw_reset();
        counter = 0;
      }
    }
    return false;
  }
};

TEST_F(StartupCheck, FourNotReadyPollsNeedNoSecondReset) {
  m->set_not_ready_polls(4);
  hw_reset();
  ASSERT_TRUE(check());
  EXPECT_EQ(hw_resets, 1);
  EXPECT_EQ(rd(0x01), 0x80);
}

TEST_F(StartupCheck, FiveNotReadyPollsOnceGiveExactlyOneExtraReset) {
  m->set_not_ready_next_reset(5);
  hw_reset();
  ASSERT_TRUE(check());
  EXPECT_EQ(hw_resets, 2);
  EXPECT_EQ(m->resets(), 3u);  // the fixture's release plus the two pulses
}

TEST_F(ModelTest, SdramReadyAfterSetUp) {
  const std::vector<std::pair<uint8_t, uint8_t>> setup = {{0xE0, 0x20}, {0xE1, 0x03}, {0xE2, 0x0B}, {0xE3, 0x03}};
  for (auto [r, v] : setup) wr(r, v);
  EXPECT_EQ(status() & 0x04, 0);
  wr(0xE4, 0x01);
  EXPECT_EQ(status(), 0x54);
  EXPECT_EQ(rd(0xE2), 0x0B);
  EXPECT_EQ(rd(0xE3), 0x03);
}

TEST_F(ModelTest, SdramReadyCanTakeSomePolls) {
  vb::Qx560Options o = options();
  o.sdram_ready_polls = 2;
  m = std::make_unique<vb::Qx560>(o);
  m->attach(board);
  wr(0xE4, 0x01);
  EXPECT_EQ(status() & 0x04, 0);
  EXPECT_EQ(status() & 0x04, 0);
  EXPECT_EQ(status() & 0x04, 0x04);
}

TEST_F(ModelTest, PllBytesAreStoredAndReconfigurationAccepted) {
  const uint8_t order[6] = {0x05, 0x07, 0x09, 0x06, 0x08, 0x0A};
  const uint8_t value[6] = {0xCA, 0xCA, 0xCA, 0x5A, 0xC8, 0xC8};
  for (int i = 0; i < 6; ++i) wr(order[i], value[i]);
  wr(0x00, 0x80);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m->reg(order[i]), value[i]);
  EXPECT_EQ(status(), 0x50);
}

TEST_F(ModelTest, SoftwareResetBitClearsOnALaterRead) {
  wr(0x05, 0xCA);
  wr(0xE4, 0x01);
  wr(0x12, 0x40);
  modify(0x00, 0, 0x01);
  // The poll is data reads alone, without a new command write.
  EXPECT_EQ(dread() & 1, 1);
  EXPECT_EQ(dread() & 1, 0);
  EXPECT_EQ(m->reg(0x12), 0x00);  // registers back at reset
  EXPECT_EQ(m->reg(0x05), 0xCA);  // clocks kept
  EXPECT_EQ(status() & 0x04, 0x04);  // SDRAM stays ready
}

TEST_F(ModelTest, PowerModesDriveStatusBit1) {
  struct Step {
    uint8_t value;
    int bit1;
  };
  const std::vector<Step> steps = {{0x01, 0}, {0x81, 1}, {0x00, 0}, {0x82, 1}, {0x00, 0}, {0x83, 1}, {0x00, 0}};
  for (const Step& s : steps) {
    wr(0xDF, s.value);
    EXPECT_EQ((status() >> 1) & 1, s.bit1) << "after 0xDF = 0x" << std::hex << int(s.value);
  }
}

TEST_F(ModelTest, DrawingSetsBusyForABoardDurationAndAPollJumpsToItsEnd) {
  vb::Qx560Options o;  // full 1024x600 panel
  m = std::make_unique<vb::Qx560>(o);
  m->attach(board);
  p1(0, 0);
  p2(1024, 600);
  const uint64_t t0 = board.now();
  wr(0x76, 0xE0);
  EXPECT_EQ(status() & 0x08, 0x08);
  const int polls = wait_idle();
  // 614400 pixels at 4 a cycle plus the base: about 0.9 ms of board time,
  // reached by the board's poll jump after about a thousand reads (fewer
  // than the two thousand status reads the busy time would take).
  EXPECT_GE(board.now() - t0, 614400u / 4);
  EXPECT_LT(polls, 1100);
  EXPECT_EQ(m->canvas_pixel(1023, 599), 0xFFFFu);  // foreground white at reset
}

TEST_F(ModelTest, ForcedBusyByTimeAndByPolls) {
  m->force_busy_polls(3);
  EXPECT_EQ(status() & 0x08, 0x08);
  EXPECT_EQ(status() & 0x08, 0x08);
  EXPECT_EQ(status() & 0x08, 0x08);
  EXPECT_EQ(status() & 0x08, 0);
  m->force_busy_cycles(vb::ms_to_cycles(5));
  const uint64_t t0 = board.now();
  wait_idle();
  EXPECT_GE(board.now() - t0, vb::ms_to_cycles(5));
}

TEST_F(ModelTest, UnknownStartCodesDrawNothingAndStayIdle) {
  p1(0, 0);
  p2(10, 10);
  wr(0x76, 0xA1);
  wr(0x67, 0x81);
  EXPECT_EQ(status() & 0x08, 0);
  EXPECT_EQ(m->shapes_drawn(), 0u);
  EXPECT_EQ(px(5, 5), 0u);
}

TEST_F(ModelTest, InterruptFlagsAreWriteOneToClear) {
  // The model raises no interrupt: the flags read 0 and writes clear nothing.
  wr(0x0C, 0x18);
  EXPECT_EQ(rd(0x0C), 0x00);
  EXPECT_EQ(status() & 0x01, 0);
}

TEST_F(ModelTest, PwmLogRecordsEveryWriteAndTheDuty) {
  // The firmware's PWM1 set-up with count 50 and compare 10, then 60.
  auto pwm1 = [&](uint16_t count, uint16_t compare) {
    modify(0x85, 0x04, 0x08);
    wr(0x84, 0x00);
    modify(0x85, 0xC0, 0x00);
    wr16(0x8E, count);
    wr16(0x8C, compare);
    modify(0x86, 0, 0x10);
  };
  pwm1(50, 10);
  const vb::PwmTimerState t = m->pwm(1);
  EXPECT_TRUE(t.running);
  EXPECT_TRUE(t.pwm_output);
  EXPECT_EQ(t.prescaler, 1);
  EXPECT_EQ(t.divider, 1);
  EXPECT_EQ(t.count, 50);
  EXPECT_EQ(t.compare, 10);
  EXPECT_DOUBLE_EQ(t.duty, 0.2);
  EXPECT_FALSE(m->pwm(0).running);
  ASSERT_EQ(m->pwm_log().size(), 8u);
  EXPECT_EQ(m->pwm_log()[3].reg, 0x8E);
  EXPECT_EQ(m->pwm_log()[3].value, 50);
  pwm1(50, 60);  // compare above count: full duty
  EXPECT_DOUBLE_EQ(m->pwm(1).duty, 1.0);
  // A buffer takes effect with its high byte.
  wr(0x8C, 25);
  EXPECT_EQ(m->pwm(1).compare, 60);
  wr(0x8D, 0);
  EXPECT_EQ(m->pwm(1).compare, 25);
  // The prescaler is shared.
  wr(0x84, 0x09);
  EXPECT_EQ(m->pwm(0).prescaler, 10);
  EXPECT_EQ(m->pwm(1).prescaler, 10);
}
