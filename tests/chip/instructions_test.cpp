// The instructions the emulated chip carries at their own addresses, seen
// from check images: the accesses that must be aligned, the exclusive
// monitor under exceptions, and SEV/WFE/YIELD/WFI with the core asleep while
// board time passes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chip_fixture.h"

namespace {

using InstructionsTest = chip_test::ChipTest;

using chip_test::kBothTimes;
using chip_test::named_pc;

}  // namespace

// Every access the M4 needs aligned is a UsageFault UNALIGNED at an
// unaligned address, named with its PC inside the function that made it:
// the run stops there, before "done".
TEST_F(InstructionsTest, AccessesThatMustBeAlignedFaultAtAnUnalignedAddress) {
  NEED_IMAGE("check_alignment");
  const vb::ChipImage img = chip_test::load("check_alignment");
  const struct {
    char pick;
    const char* says;  // the instruction and its base
    const char* function;
  } cases[] = {
      {'a', "LDM with base r0 = 0x", "unaligned_a"},      // LDMIA.W
      {'b', "STM with base r0 = 0x", "unaligned_b"},      // 16-bit STMIA
      {'c', "LDM with base r0 = 0x", "unaligned_c"},      // LDMDB
      {'d', "LDRD with base r0 = 0x", "unaligned_d"},
      {'e', "STRD with base r0 = 0x", "unaligned_e"},
      {'f', "LDREX with base r0 = 0x", "unaligned_f"},
      {'g', "STREX with base r0 = 0x", "unaligned_g"},
      {'h', "LDREXH with base r0 = 0x", "unaligned_h"},   // odd address
      {'i', "STREXH with base r0 = 0x", "unaligned_i"},
      {'j', "VLDR with base r0 = 0x", "unaligned_j"},
      {'k', "VSTR with base r0 = 0x", "unaligned_k"},
      {'l', "VLDM with base r0 = 0x", "unaligned_l"},
      {'m', "VSTM with base r0 = 0x", "unaligned_m"},
      {'n', "LDRD with base r0 = 0x", "unaligned_n"},     // inside an IT block that holds
      {'r', "LDRD with base r0 = 0x", nullptr},           // code copied to SRAM
  };
  for (const auto& c : cases) {
    for (vb::CpuTime t : kBothTimes) {
      SCOPED_TRACE(std::string("case ") + c.pick + (t == vb::CpuTime::Matched ? ", matched" : ", instructions"));
      board.reset();
      board.set_time_limit(vb::ms_to_cycles(1000));
      board.uart_send_to_firmware(static_cast<uint8_t>(c.pick), vb::ms_to_cycles(5));
      const vb::StopRun stop = run(img, t);
      EXPECT_EQ(stop.why, vb::StopRun::Why::Fault) << stop.reason;
      EXPECT_NE(stop.reason.find("UsageFault UNALIGNED, escalated to HardFault"), std::string::npos) << stop.reason;
      EXPECT_NE(stop.reason.find(c.says), std::string::npos) << stop.reason;
      EXPECT_NE(stop.reason.find("whatever CCR.UNALIGN_TRP says"), std::string::npos) << stop.reason;
      const uint32_t pc = named_pc(stop.reason);
      if (c.function != nullptr) {
        const vb::ChipSymbol* fn = img.find(c.function);
        ASSERT_NE(fn, nullptr);
        EXPECT_GE(pc, fn->addr) << stop.reason;
        EXPECT_LT(pc, fn->addr + fn->size) << stop.reason;
      } else {
        EXPECT_GE(pc, vb::ChipMemory::kSramBase) << stop.reason;
        EXPECT_LT(pc, vb::ChipMemory::kSramBase + vb::ChipMemory::kSramSize) << stop.reason;
      }
      EXPECT_EQ(board.console_text(), std::string("pick a case\r\ncase ") + c.pick + "\r\n");
    }
  }
}

// What may be unaligned (LDR, STR, LDRH, STRH, the byte exclusives), the
// same instructions aligned, from SP, and skipped by their IT block: no
// fault.
TEST_F(InstructionsTest, AlignedAndSingleAccessesRunOn) {
  NEED_IMAGE("check_alignment");
  const vb::ChipImage img = chip_test::load("check_alignment");
  for (vb::CpuTime t : kBothTimes) {
    board.reset();
    board.set_time_limit(vb::ms_to_cycles(1000));
    board.uart_send_to_firmware('z', vb::ms_to_cycles(5));
    EXPECT_EQ(console_until(img, t, "done\r\n"), "pick a case\r\ncase z\r\naligned: ok\r\ndone\r\n");
  }
}

// The exclusive monitor closed by exception entry and return; SEV, an
// exception and a pending interrupt end WFE; YIELD goes on; WFI wakes under
// PRIMASK without taking the interrupt, and in a handler for a better group
// only. The bytes arrive after the cases that must not wait.
TEST_F(InstructionsTest, ExclusiveMonitorAndEventsAsOnTheChip) {
  NEED_IMAGE("check_events");
  const vb::ChipImage img = chip_test::load("check_events");
  for (vb::CpuTime t : kBothTimes) {
    board.reset();
    board.set_time_limit(vb::ms_to_cycles(1000));
    const uint64_t bytes_at[] = {vb::ms_to_cycles(200), vb::ms_to_cycles(300), vb::ms_to_cycles(400)};
    for (int i = 0; i < 3; ++i) board.uart_send_to_firmware(static_cast<uint8_t>('a' + i), bytes_at[i]);
    EXPECT_EQ(console_until(img, t, "done\r\n"),
              "events\r\n"
              "exclusive pair: ok\r\n"
              "an interrupt between closes the monitor: ok\r\n"
              "exception entry closes the monitor: ok\r\n"
              "exception return closes the monitor: ok\r\n"
              "SEV then WFE falls through: ok\r\n"
              "an exception sets the event register: ok\r\n"
              "YIELD: ok\r\n"
              "WFE sleeps until the interrupt: ok\r\n"
              "WFI with PRIMASK set wakes without taking the interrupt: ok\r\n"
              "WFI in a handler wakes for a better group only: ok\r\n"
              "done\r\n");
    // The last wake-up was the third byte: the board's clock went there.
    EXPECT_GT(board.now(), bytes_at[2]);
  }
}

// A main loop asleep in WFI: the scripted bytes wake it, seconds apart,
// with next to no instructions run in between (in matched time no 200
// million instruction stop); with no byte left to come nothing can wake
// it, and the run stops naming the WFI. A time limit before the next byte
// ends the run at the limit.
TEST_F(InstructionsTest, AnImageIdlingInWfiSleepsFromEventToEvent) {
  NEED_IMAGE("check_wfi_idle");
  const vb::ChipImage img = chip_test::load("check_wfi_idle");
  // Instruction time first: a core that spins instead of sleeping fails
  // there within a minute or two, where matched time would take far longer
  // to reach its 200 million instruction stop.
  for (vb::CpuTime t : {vb::CpuTime::Instructions, vb::CpuTime::Matched}) {
    SCOPED_TRACE(t == vb::CpuTime::Matched ? "matched" : "instructions");
    board.reset();
    board.set_time_limit(vb::ms_to_cycles(5000));
    const uint64_t last = vb::ms_to_cycles(4000);
    board.uart_send_to_firmware('x', vb::ms_to_cycles(500));
    board.uart_send_to_firmware('y', vb::ms_to_cycles(1500));
    board.uart_send_to_firmware('z', last);
    vb::EmulatedChip* chip = nullptr;
    const vb::StopRun stop = run(img, t, &chip);
    EXPECT_EQ(stop.why, vb::StopRun::Why::Deadlock) << stop.reason;
    EXPECT_NE(stop.reason.find("sleeps in WFI at 0x"), std::string::npos) << stop.reason;
    EXPECT_NE(stop.reason.find("in main"), std::string::npos) << stop.reason;
    EXPECT_NE(stop.reason.find("nothing can wake it"), std::string::npos) << stop.reason;
    EXPECT_EQ(board.console_text(), "idle\r\nbyte x\r\nbyte y\r\nbyte z\r\n");
    EXPECT_GT(board.now(), last);
    EXPECT_LT(board.now(), last + vb::ms_to_cycles(5));
    uint32_t wakeups = 0;
    ASSERT_TRUE(chip->read_symbol("wakeups", &wakeups, 4));
    // One wake-up a byte (and one for each byte's echo's end at most).
    EXPECT_GE(wakeups, 3u);
    EXPECT_LE(wakeups, 3u + 3u * 8u);
    // 4 s of board time asleep: a spinning core would have run some 670
    // million instructions in instruction time.
    EXPECT_LT(chip->instructions(), 1000000u);

    board.reset();
    board.set_time_limit(vb::ms_to_cycles(1000));
    board.uart_send_to_firmware('x', vb::ms_to_cycles(2000));
    const vb::StopRun limited = run(img, t);
    EXPECT_EQ(limited.why, vb::StopRun::Why::TimeLimit) << limited.reason;
    EXPECT_EQ(board.now(), vb::ms_to_cycles(1000));
    EXPECT_EQ(board.console_text(), "idle\r\n");
  }
}

// WFE with PRIMASK set: the console's next byte makes its interrupt pending,
// which PRIMASK holds back, so the core sleeps on (WFI would wake), and with
// nothing else due the run stops naming the WFE.
TEST_F(InstructionsTest, WfeUnderPrimaskSleepsThroughTheInterrupt) {
  NEED_IMAGE("check_wfi_idle");
  const vb::ChipImage img = chip_test::load("check_wfi_idle");
  const uint64_t next_byte = vb::ms_to_cycles(500);
  for (vb::CpuTime t : kBothTimes) {
    SCOPED_TRACE(t == vb::CpuTime::Matched ? "matched" : "instructions");
    board.reset();
    board.set_time_limit(vb::ms_to_cycles(1000));
    board.uart_send_to_firmware('E', vb::ms_to_cycles(5));
    board.uart_send_to_firmware('x', next_byte);
    const vb::StopRun stop = run(img, t);
    EXPECT_EQ(stop.why, vb::StopRun::Why::Deadlock) << stop.reason;
    EXPECT_NE(stop.reason.find("sleeps in WFE at 0x"), std::string::npos) << stop.reason;
    EXPECT_NE(stop.reason.find("nothing can wake it"), std::string::npos) << stop.reason;
    EXPECT_EQ(board.console_text(), "idle\r\nbyte E\r\n");
    EXPECT_GE(board.now(), next_byte);
  }
}

// Deep sleep, WFE with SEVONPEND, and a store-exclusive that must fail
// inside an IT block are not modelled: the run stops naming them rather than
// going on as if they were not there.
TEST_F(InstructionsTest, WhatIsNotModelledStopsTheRunNamingIt) {
  NEED_IMAGE("check_wfi_idle");
  const vb::ChipImage img = chip_test::load("check_wfi_idle");
  const uint64_t next_byte = vb::ms_to_cycles(500);
  const struct {
    char pick;
    std::vector<std::string> says;
    bool at_next_byte;  // the stop comes with the next byte's interrupt
  } cases[] = {
      {'D', {"WFI at 0x", "in main", "SCR.SLEEPDEEP set"}, false},
      {'P', {"WFE at 0x", "in main", "SCR.SEVONPEND set"}, false},
      {'S', {"STREX inside an IT block", "in main"}, true},
  };
  for (const auto& c : cases) {
    for (vb::CpuTime t : kBothTimes) {
      SCOPED_TRACE(std::string("case ") + c.pick + (t == vb::CpuTime::Matched ? ", matched" : ", instructions"));
      board.reset();
      board.set_time_limit(vb::ms_to_cycles(1000));
      board.uart_send_to_firmware(static_cast<uint8_t>(c.pick), vb::ms_to_cycles(5));
      board.uart_send_to_firmware('x', next_byte);
      const vb::StopRun stop = run(img, t);
      EXPECT_EQ(stop.why, vb::StopRun::Why::Fault) << stop.reason;
      for (const std::string& w : c.says) EXPECT_NE(stop.reason.find(w), std::string::npos) << stop.reason;
      EXPECT_NE(stop.reason.find("not modelled"), std::string::npos) << stop.reason;
      EXPECT_EQ(board.console_text(), std::string("idle\r\nbyte ") + c.pick + "\r\n");
      EXPECT_EQ(board.now() >= next_byte, c.at_next_byte) << board.now();
    }
  }
}
