// The emulated chip's memory map at its edges, seen from check images: the
// peripheral addresses the board does not model and the reserved gaps stop
// the run naming them, an unprivileged access to the private peripheral
// bus is a BusFault, a fault names the very instruction that made it, and
// the bit-band aliases read-modify-write the words they alias.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chip_fixture.h"

namespace {

class MemoryMapTest : public chip_test::ChipTest {
 protected:
  // The case's letter and CR LF on the console's receive line, a millisecond apart.
  void send_line(char pick) {
    int ms = 5;
    for (const char b : {pick, '\r', '\n'}) board.uart_send_to_firmware(static_cast<uint8_t>(b), vb::ms_to_cycles(ms++));
  }
};

using chip_test::kBothTimes;
const char* time_name(vb::CpuTime t) { return t == vb::CpuTime::Matched ? "matched" : "instructions"; }

using chip_test::named_pc;

}  // namespace

TEST_F(MemoryMapTest, WhatTheBoardDoesNotModelStopsTheRunAtTheInstructionThatTouchedIt) {
  NEED_IMAGE("check_memory_map");
  const vb::ChipImage img = chip_test::load("check_memory_map");
  const struct {
    char pick;
    const char* insn;  // the label on the instruction that faults
    std::vector<std::string> says;
  } cases[] = {
      {'t', "tim2_store_insn", {"store of 0x12 to TIM2 offset 0x000 (0x40000000)", "TIM2 is not modelled"}},
      {'r', "apb1_load_insn", {"load from reserved address 0x40008000", "no peripheral of the F407 there"}},
      {'h', "ahb2_load_insn", {"load from reserved address 0x50070002"}},
      {'b', "bitband_store_insn", {"TIM2 offset 0x000 (0x40000000) through the bit-band alias 0x42000000"}},
      {'d', "strd_insn", {"store of 0x1234 to TIM2 offset 0x034 (0x40000034)"}},
      {'m', "stm_insn", {"store of 0x99 to USART1 offset 0x01C (0x4001101C)", "the board models no register there"}},
      {'v', "step_store_insn", {"store of 0x77 to USART1 offset 0x01C (0x4001101C)"}},
      {'x', "reg_shift_insn", {"load from TIM2 offset 0x008 (0x40000008)"}},
      {'p', "post_index_insn", {"load from TIM2 offset 0x010"}},
      {'w', "pre_index_insn", {"store of 0x42 to TIM3 offset 0x000 (0x40000400)"}},
      {'l', "ldm_insn", {"load from USART1 offset 0x01C"}},
      {'e', "ldrex_insn", {"load from TIM2 offset 0x024"}},
      {'F', "vstr_insn", {"to TIM2 offset 0x02C (0x4000002C)"}},
      {'o', "byte_reg_insn", {"store of 0x5A to TIM2 offset 0x003 (0x40000003)"}},
      {'f', "nowhere_store_insn", {"store to an address where nothing is mapped at 0x30000004", "value 0xABCD"}},
      {'u', "ccr_load_insn",
       {"BusFault PRECISERR, escalated to HardFault", "unprivileged load from 0xE000ED14"}},
      {'U', "ccr_load_insn", {"BusFault PRECISERR: unprivileged load from 0xE000ED14"}},
      {'S', "stir_store_insn",
       {"BusFault PRECISERR, escalated to HardFault", "unprivileged store to 0xE000EF00",
        "STIR takes unprivileged stores only with CCR.USERSETMPEND set"}},
  };
  for (const auto& c : cases) {
    const vb::ChipSymbol* insn = img.find(c.insn);
    ASSERT_NE(insn, nullptr) << c.insn;
    for (vb::CpuTime t : kBothTimes) {
      SCOPED_TRACE(std::string("case ") + c.pick + ", " + time_name(t) + " time");
      board.reset();
      board.set_time_limit(vb::ms_to_cycles(500));
      send_line(c.pick);
      const vb::StopRun stop = run(img, t);
      EXPECT_EQ(stop.why, vb::StopRun::Why::Fault) << stop.reason;
      for (const std::string& w : c.says) EXPECT_NE(stop.reason.find(w), std::string::npos) << stop.reason;
      EXPECT_EQ(named_pc(stop.reason), insn->addr) << stop.reason;
      // Where the firmware was: the same instruction, then its callers.
      EXPECT_EQ(stop.where.rfind(img.describe_pc(insn->addr) + " <- main", 0), 0u) << stop.where;
      EXPECT_EQ(board.console_text(), std::string("case?\r\ncase ") + c.pick + "\r\n");
    }
  }
}

TEST_F(MemoryMapTest, AnUnprivilegedStoreToStirPendsTheLineWithUserSetMPend) {
  NEED_IMAGE("check_memory_map");
  const vb::ChipImage img = chip_test::load("check_memory_map");
  for (vb::CpuTime t : kBothTimes) {
    SCOPED_TRACE(time_name(t));
    board.reset();
    board.set_time_limit(vb::ms_to_cycles(500));
    send_line('s');
    EXPECT_EQ(console_until(img, t, "stir taken\r\n"), "case?\r\ncase s\r\nstir taken\r\n");
  }
}

TEST_F(MemoryMapTest, BitBandAccessesReadModifyWriteSramAndPeripheralWords) {
  NEED_IMAGE("check_bitband");
  const vb::ChipImage img = chip_test::load("check_bitband");
  for (vb::CpuTime t : kBothTimes) {
    SCOPED_TRACE(time_name(t));
    board.reset();
    board.set_time_limit(vb::ms_to_cycles(500));
    EXPECT_EQ(console_until(img, t, "done\r\n"),
              "bitband\r\n"
              "SRAM alias: ok\r\n"
              "USART1 CR1 alias: ok\r\n"
              "> USART1 SR alias: ok\r\n"
              "GPIO alias: ok\r\n"
              "done\r\n");
  }
}
