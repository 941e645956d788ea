// Exception entry and return of the emulated chip, seen from inside check
// images: the stacked frame, EXC_RETURN, IPSR, the masks, nesting and
// chaining, and what an interrupt asserted for ever costs.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "board_fixture.h"
#include "vboard/chip.h"

namespace fs = std::filesystem;

namespace {

class ExceptionsTest : public BoardTest {
 protected:
  // Loads a check image, or skips the test when the target build has none.
  bool load(const std::string& name) {
    const fs::path path = fs::path(FW_TARGET_IMAGES) / (name + ".elf");
    if (!fs::exists(path)) return false;
    std::string err;
    EXPECT_TRUE(vb::load_chip_image(path.string(), &image_, &err)) << err;
    return true;
  }
  vb::StopRun run(vb::CpuTime time) {
    chip_ = std::make_unique<vb::EmulatedChip>(board, image_, time);
    vb::StopRun stop{vb::StopRun::Why::Done, "the image returned"};
    EXPECT_TRUE(runs_to_stop([&] { chip_->run(); }, &stop));
    return stop;
  }
  vb::ChipImage image_;
  std::unique_ptr<vb::EmulatedChip> chip_;
};

#define LOAD_OR_SKIP(name) \
  if (!load(name)) GTEST_SKIP() << "target image " << name << " is not built (cmake --build --preset target)"

}  // namespace

TEST_F(ExceptionsTest, FramesMasksNestingAndChainingAsOnTheChip) {
  LOAD_OR_SKIP("check_exceptions");
  for (vb::CpuTime t : {vb::CpuTime::Matched, vb::CpuTime::Instructions}) {
    board.reset();
    board.set_time_limit(vb::ms_to_cycles(1000));
    std::string console;
    board.set_console_listener([&](uint8_t b) {
      console.push_back(static_cast<char>(b));
      if (console.size() >= 6 && console.compare(console.size() - 6, 6, "done\r\n") == 0) {
        board.stop(vb::StopRun::Why::Done, "reported");
      }
    });
    const vb::StopRun stop = run(t);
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
  LOAD_OR_SKIP("check_irq_storm");
  struct Sample {
    uint64_t cycles, instructions;
    uint32_t entries;
  };
  auto storm_until = [&](uint64_t limit_ms) {
    board.reset();
    board.set_time_limit(vb::ms_to_cycles(limit_ms));
    board.uart_send_to_firmware('x', vb::ms_to_cycles(20));
    const vb::StopRun stop = run(vb::CpuTime::Instructions);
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
