// Exception entry and return of the emulated chip, seen from inside check
// images: the stacked frame, EXC_RETURN, IPSR, the masks, nesting and
// chaining, and what an interrupt asserted for ever costs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chip_fixture.h"

namespace {

class ExceptionsTest : public chip_test::ChipTest {
 protected:
  // Runs the check image in both time settings until its console says
  // "done", and expects it to have said `expected` by then.
  void expect_console(const char* image, const std::string& expected) {
    const vb::ChipImage img = chip_test::load(image);
    for (vb::CpuTime t : chip_test::kBothTimes) {
      board.reset();
      board.set_time_limit(vb::ms_to_cycles(1000));
      EXPECT_EQ(console_until(img, t, "done\r\n"), expected) << image;
    }
  }
};

// The image's halfword at `addr`, or 0 outside its segments.
uint16_t halfword_at(const vb::ChipImage& img, uint32_t addr) {
  for (const vb::ChipImage::Segment& s : img.segments) {
    if (addr >= s.load_addr && addr - s.load_addr + 2 <= s.bytes.size()) {
      return static_cast<uint16_t>(s.bytes[addr - s.load_addr] | s.bytes[addr - s.load_addr + 1] << 8);
    }
  }
  return 0;
}

}  // namespace

TEST_F(ExceptionsTest, FramesMasksNestingAndChainingAsOnTheChip) {
  NEED_IMAGE("check_exceptions");
  expect_console("check_exceptions",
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
                 "new FP context from FPDSCR: ok\r\n"
                 "FPDSCR stored in the opening block: ok\r\n"
                 "done\r\n");
}

// A scheduler's context switch: the handler returns into another context
// than it interrupted, with that context's EXC_RETURN (first thread on the
// process stack from main on the main stack, a thread without FP context
// after one with it, and back), and the image checks every register.
TEST_F(ExceptionsTest, AHandlerReturnsIntoAnotherContextThroughItsExcReturn) {
  NEED_IMAGE("check_context_switch");
  expect_console("check_context_switch",
                 "context switch\r\n"
                 "main without FP context: switches: ok\r\n"
                 "main without FP context: registers: ok\r\n"
                 "main with FP context: switches: ok\r\n"
                 "main with FP context: registers: ok\r\n"
                 "done\r\n");
}

// What the chip refuses at an exception return is an INVPC UsageFault
// (escalated, as UsageFault is off), named with the value and the return
// instruction; in thread mode EXC_RETURN is no return at all; a frame whose
// xPSR has lost its Thumb bit returns into an INVSTATE UsageFault. The
// image's first console byte picks the case.
TEST_F(ExceptionsTest, AnExcReturnTheChipRefusesIsAnInvpcUsageFault) {
  NEED_IMAGE("check_fault_exc_return");
  const vb::ChipImage img = chip_test::load("check_fault_exc_return");
  const struct {
    char pick;
    const char* function;
    std::vector<std::string> says;
  } cases[] = {
      {'v', "bad_return_handler", {"exception return to 0xFFFFFFF5", "which is no EXC_RETURN"}},
      {'b', "bad_return_handler", {"exception return to 0xFFFFFF79", "which is no EXC_RETURN"}},
      {'f', "bad_return_handler", {"exception return to 0xF7FFFFF9", "which is no EXC_RETURN"}},
      {'h', "bad_return_handler", {"exception return to 0xFFFFFFF1", "to handler mode", "holds IPSR 0"}},
      {'n', "inner_return_handler", {"exception return to 0xFFFFFFF9", "to thread mode with 1 more exception(s) active"}},
      {'t', "thread_branch_to_exc_return", {"branch to 0xFFFFFFF9 in thread mode", "it is no exception return"}},
      {'x', "bad_return_handler", {"UsageFault INVSTATE, escalated to HardFault", "exception return to 0xFFFFFFF9",
                                   "Thumb bit (24) is clear", "the return address 0x", "in main"}},
  };
  for (const auto& c : cases) {
    for (vb::CpuTime t : chip_test::kBothTimes) {
      board.reset();
      board.set_time_limit(vb::ms_to_cycles(1000));
      board.uart_send_to_firmware(static_cast<uint8_t>(c.pick), vb::ms_to_cycles(2));
      vb::EmulatedChip* chip = nullptr;
      const vb::StopRun stop = run(img, t, &chip);
      ASSERT_EQ(stop.why, vb::StopRun::Why::Fault) << c.pick << ": " << stop.reason;
      // Where the firmware was: the return, not the value it branched to.
      EXPECT_EQ(chip->where().rfind(c.function, 0), 0u) << chip->where();
      if (c.pick != 't' && c.pick != 'x') {
        EXPECT_NE(stop.reason.find("UsageFault INVPC, escalated to HardFault"), std::string::npos) << stop.reason;
      }
      for (const std::string& w : c.says) EXPECT_NE(stop.reason.find(w), std::string::npos) << stop.reason;
      // The PC named is the handler's BX LR, its last instruction.
      const vb::ChipSymbol* fn = img.find(c.function);
      ASSERT_NE(fn, nullptr);
      const uint32_t pc = chip_test::named_pc(stop.reason);
      EXPECT_GE(pc, fn->addr) << stop.reason;
      EXPECT_LT(pc, fn->addr + fn->size) << stop.reason;
      EXPECT_EQ(halfword_at(img, pc), c.pick == 't' ? 0x4700u : 0x4770u) << stop.reason;  // BX R0, BX LR
      EXPECT_EQ(board.console_text(), "case?\r\nreturning\r\n");
    }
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

// What the emulated chip does not model stops the run naming it, at the
// function that asked for it; the image's own fault handlers never run.
TEST_F(ExceptionsTest, SvcSysTicksInterruptPendSvAndTheImagesFaultHandlersAreNamedStops) {
  NEED_IMAGE("check_named_stops");
  const vb::ChipImage img = chip_test::load("check_named_stops");
  const struct {
    char pick;
    const char* function;
    std::vector<std::string> says;
  } cases[] = {
      {'s', "call_supervisor", {"supervisor call (SVC)", "in call_supervisor"}},
      {'t', "enable_systick_interrupt", {"SysTick interrupt enabled"}},
      {'p', "pend_pendsv", {"PENDSVSET", "PendSV is not modelled"}},
      {'f', "undefined_with_handlers", {"undefined instruction", "in undefined_with_handlers"}},
      {'d', "fpdscr_store_in_it_block", {"a store to FPDSCR inside an IT block", "is not modelled there"}},
  };
  for (const auto& c : cases) {
    for (vb::CpuTime t : chip_test::kBothTimes) {
      board.reset();
      board.set_time_limit(vb::ms_to_cycles(1000));
      board.uart_send_to_firmware(static_cast<uint8_t>(c.pick), vb::ms_to_cycles(2));
      vb::EmulatedChip* chip = nullptr;
      const vb::StopRun stop = run(img, t, &chip);
      ASSERT_EQ(stop.why, vb::StopRun::Why::Fault) << c.pick << ": " << stop.reason;
      for (const std::string& w : c.says) EXPECT_NE(stop.reason.find(w), std::string::npos) << stop.reason;
      EXPECT_NE((stop.reason + " " + stop.where).find(c.function), std::string::npos) << stop.reason << " / " << stop.where;
      EXPECT_EQ(board.console_text(), "case?\r\nstopping\r\n");
      uint32_t ran = 1;
      ASSERT_TRUE(chip->read_symbol("fault_handler_ran", &ran, 4));
      EXPECT_EQ(ran, 0u);
    }
  }
}
