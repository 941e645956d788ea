// Exception entry and return of the emulated chip, seen from inside check
// images: the stacked frame, EXC_RETURN, IPSR, the masks, nesting and
// chaining, and what an interrupt asserted for ever costs.
#include <gtest/gtest.h>

#include <string>

#include "chip_fixture.h"

namespace {

using ExceptionsTest = chip_test::ChipTest;

}  // namespace

TEST_F(ExceptionsTest, FramesMasksNestingAndChainingAsOnTheChip) {
  NEED_IMAGE("check_exceptions");
  const vb::ChipImage img = chip_test::load("check_exceptions");
  for (vb::CpuTime t : {vb::CpuTime::Matched, vb::CpuTime::Instructions}) {
    board.reset();
    board.set_time_limit(vb::ms_to_cycles(1000));
    std::string console;
    stop_when_console_ends(console, "done\r\n");
    const vb::StopRun stop = run(img, t);
    EXPECT_EQ(stop.why, vb::StopRun::Why::Done) << stop.reason;
    EXPECT_EQ(console,
              "exceptions\r\n"
              "thread mode: ok\r\n"
              "basic frame: ok\r\n"
              "realigned frame: ok\r\n"
              "extended frame: ok\r\n"
              "nested by group priority: ok\r\n"
              "same group chains after the return: ok\r\n"
              "BASEPRI: ok\r\n"
              "FAULTMASK: ok\r\n"
              "process stack: ok\r\n"
              "unprivileged thread: ok\r\n"
              "done\r\n");
  }
}

// The handler chains into itself for as long as the run lasts, each chain
// charged the M4's 6 cycles on top of the handler's instructions, and the
// time limit ends the run.
TEST_F(ExceptionsTest, AnInterruptAssertedForEverChainsUntilTheTimeLimit) {
  NEED_IMAGE("check_irq_storm");
  const vb::ChipImage img = chip_test::load("check_irq_storm");
  struct Sample {
    uint64_t cycles, instructions;
    uint32_t entries;
  };
  auto storm_until = [&](uint64_t limit_ms) {
    board.reset();
    board.set_time_limit(vb::ms_to_cycles(limit_ms));
    board.uart_send_to_firmware('x', vb::ms_to_cycles(20));
    const vb::StopRun stop = run(img, vb::CpuTime::Instructions);
    EXPECT_EQ(stop.why, vb::StopRun::Why::TimeLimit) << stop.reason;
    Sample s{board.now(), chip_->instructions(), 0};
    EXPECT_TRUE(chip_->read_symbol("storm_entries", &s.entries, 4));
    return s;
  };
  const Sample a = storm_until(40), b = storm_until(80);
  ASSERT_GT(a.entries, 0u);
  const uint64_t entries = b.entries - a.entries;
  // 40 ms of nothing but chained entries: about 6.7 M cycles.
  EXPECT_GT(entries, 100000u);
  const int64_t beyond_instructions = static_cast<int64_t>((b.cycles - a.cycles) - (b.instructions - a.instructions));
  EXPECT_NEAR(static_cast<double>(beyond_instructions), 6.0 * static_cast<double>(entries), 1000.0);
}
