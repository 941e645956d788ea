// Fixture and tables for the register-layer tests: a register-file stand-in
// on the host bus with every bus cycle recorded, and three kinds of table:
// - read-modify-write setters {setter, register, bits cleared, bits set},
//   each run against several register values;
// - cases {operation, registers before, bus cycles expected, registers after};
// - reads {operation, register, value there, result expected}.
#pragma once

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "board_fixture.h"
#include "qx560.h"
#include "vboard/standin.h"

struct RmwSetter {
  const char* name;
  void (*fn)();
  uint8_t reg;
  uint8_t clear;  // bits the setter makes 0
  uint8_t set;    // bits the setter makes 1
};
// The setter's effect as the registers' tables give it: bits cleared and set.
#define RMW(fn, reg, clear, set) RmwSetter{#fn, fn, reg, clear, set}
// A field of `mask` given the value `value` (already in place in the byte).
#define FIELD(fn, reg, mask, value) RmwSetter{#fn, fn, reg, static_cast<uint8_t>((mask) & ~(value)), value}

using Regs = std::vector<std::pair<int, int>>;

struct Case {
  const char* what;
  std::function<void()> op;
  Regs before;         // register values set before the operation
  const char* cycles;  // expected bus cycles, e.g. "C24 D00 C25 D04"; nullptr: not checked
  Regs after = {};     // register values expected afterwards
};

struct ReadCase {
  const char* name;
  std::function<unsigned()> op;
  uint8_t reg;
  uint8_t value;     // what the register holds
  unsigned result;   // what the operation returns
};

inline std::vector<std::string> seq(const char* s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

inline std::string hex2(unsigned v) {
  char b[8];
  snprintf(b, sizeof b, "%02X", v & 0xFF);
  return b;
}

class SetterTest : public BoardTest {
 protected:
  vb::RegisterStandIn ctl;

  void SetUp() override {
    BoardTest::SetUp();
    board.attach_bus(&ctl);
    board.set_uart_timed(false);
    board.record_bus(true);
  }

  void fresh_controller() {
    std::memset(ctl.reg, 0, sizeof ctl.reg);
    ctl.selected = 0;
    ctl.status = 0x50;  // idle, write FIFO empty
    ctl.status_seq.clear();
    ctl.port_words.clear();
    ctl.high_byte = 0;
    board.clear_records();
  }

  std::vector<std::string> cycles() const { return cycles_text(board.bus_cycles()); }

  // Every setter: exactly a command write of its register, one data read and
  // one data write of (old AND NOT clear) OR set, for several old values, with
  // a high byte on the read that must not reach the value.
  void check_rmw(const std::vector<RmwSetter>& table) {
    static const uint8_t olds[] = {0x00, 0xFF, 0x5A, 0xA5, 0x96};
    for (const RmwSetter& s : table) {
      ASSERT_EQ(s.clear & s.set, 0) << s.name << ": clear and set masks overlap in the table";
      for (uint8_t old : olds) {
        fresh_controller();
        ctl.reg[s.reg] = old;
        ctl.high_byte = 0xC3;
        s.fn();
        const uint8_t want = static_cast<uint8_t>((old & ~s.clear) | s.set);
        EXPECT_EQ(cycles(), seq(("C" + hex2(s.reg) + " R D" + hex2(want)).c_str()))
            << s.name << " on 0x" << hex2(old);
      }
    }
  }

  void check_cases(const std::vector<Case>& table) {
    for (const Case& c : table) {
      SCOPED_TRACE(c.what);
      fresh_controller();
      for (const auto& r : c.before) ctl.reg[r.first] = static_cast<uint8_t>(r.second);
      c.op();
      if (c.cycles) {
        EXPECT_EQ(cycles(), seq(c.cycles));
      }
      for (const auto& r : c.after) EXPECT_EQ(hex2(ctl.reg[r.first]), hex2(r.second)) << "register 0x" << hex2(r.first);
    }
  }

  // A read selects its register and makes one data read; only the low byte
  // of the data word counts.
  void check_reads(const std::vector<ReadCase>& table) {
    for (const ReadCase& c : table) {
      fresh_controller();
      ctl.reg[c.reg] = c.value;
      ctl.high_byte = 0xFF;
      EXPECT_EQ(c.op(), c.result) << c.name << " with 0x" << hex2(c.value);
      EXPECT_EQ(cycles(), seq(("C" + hex2(c.reg) + " R").c_str())) << c.name;
    }
  }
};
