#include "board_fixture.h"
#include "delay.h"

class DelayTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    delay_init(168);
    board.record_countdowns(true);
  }
  std::vector<uint32_t> reloads() const {
    std::vector<uint32_t> r;
    for (const auto& c : board.countdowns()) r.push_back(c.reload);
    return r;
  }
};

TEST_F(DelayTest, InitSelectsHclkDiv8AndTwentyOneTicksPerMicrosecond) {
  EXPECT_EQ(board.systick_reg(0) & SysTick_CTRL_CLKSOURCE_Msk, 0u);
  delay_us(1);
  delay_xms(1);
  EXPECT_EQ(reloads(), (std::vector<uint32_t>{21, 21000}));
}

TEST_F(DelayTest, DelayMsWorksInChunksOf540) {
  struct Case {
    uint16_t ms;
    std::vector<uint32_t> expected;
  };
  // 540 ms is 11,340,000 ticks, which fits SysTick's 24-bit reload (at most 16,777,215). An exact
  // multiple such as 1080 must not be followed by a count-down of zero.
  const uint32_t chunk = 540u * 21000u;
  const Case cases[] = {
      {0, {}},
      {1, {21000}},
      {540, {chunk}},
      {1080, {chunk, chunk}},
      {1081, {chunk, chunk, 21000}},
  };
  for (const Case& c : cases) {
    board.clear_records();
    delay_ms(c.ms);
    EXPECT_EQ(reloads(), c.expected) << c.ms;
  }
  board.clear_records();
  // The longest delay the argument can hold: 65535 = 121 x 540 + 195, hence 121 full chunks and
  // one remainder.
  delay_ms(65535);
  const auto r = reloads();
  ASSERT_EQ(r.size(), 122u);
  for (size_t i = 0; i < 121; ++i) EXPECT_EQ(r[i], chunk);
  EXPECT_EQ(r[121], 195u * 21000u);
}

TEST_F(DelayTest, CountDownsLastTheirTicksInVirtualTime) {
  const uint64_t t0 = board.now();
  delay_us(10);
  ASSERT_EQ(board.countdowns().size(), 1u);
  const auto& c = board.countdowns()[0];
  // From a cleared counter: one tick to load the reload value, then 210 ticks
  // of 8 HCLK cycles each.
  EXPECT_EQ(c.end - c.start, 211u * 8u);
  EXPECT_LT(board.now() - t0 - (c.end - c.start), 40u);  // plus a few register accesses

  board.clear_records();
  const uint64_t t1 = board.now();
  delay_ms(65535);
  const double seconds = vb::cycles_to_s(board.now() - t1);
  // 122 count-downs, each exact to one tick plus its register accesses.
  EXPECT_NEAR(seconds, 65.535, 122 * (1.0 / 21e6) + 122 * 40 / 168e6);
  // SysTick is stopped and cleared between delays.
  EXPECT_EQ(board.systick_reg(0) & SysTick_CTRL_ENABLE_Msk, 0u);
}

TEST_F(DelayTest, ZeroMicrosecondsReturnsAtOnceWithoutTouchingSysTick) {
  delay_us(0);
  delay_ms(0);
  EXPECT_TRUE(board.countdowns().empty());
}

// A reload of 0 never raises COUNTFLAG (starting so is allowed: LOAD may
// follow), so a poll of it stops the run as a deadlock instead of hanging.
TEST_F(DelayTest, AZeroReloadCountDownStopsTheRunInsteadOfHanging) {
  vb::StopRun stop;
  ASSERT_TRUE(runs_to_stop(
      [] {
        SysTick->LOAD = 0;
        SysTick->VAL = 0;
        SysTick->CTRL |= SysTick_CTRL_ENABLE_Msk;
        while ((SysTick->CTRL & SysTick_CTRL_COUNTFLAG_Msk) == 0) {
        }
      },
      &stop));
  EXPECT_EQ(stop.why, vb::StopRun::Why::Deadlock) << stop.reason;
  EXPECT_NE(stop.reason.find("SysTick"), std::string::npos) << stop.reason;
}
