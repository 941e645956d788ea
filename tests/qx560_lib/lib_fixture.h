// Fixture and sequence builder for the graphics-library bus tests: a
// register-file stand-in on the host bus, bus cycles recorded, and a small
// builder that spells an expected sequence in the terms of the register
// conventions (whole write, read-modify-write, multi-byte values, polls).
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "vboard/standin.h"

class Seq {
 public:
  std::vector<std::string> v;

  Seq& c(unsigned reg) { return add('C', reg); }
  Seq& d(unsigned value) { return add('D', value); }
  Seq& r() {
    v.push_back("R");
    return *this;
  }
  // `n` status reads.
  Seq& s(int n = 1) {
    for (int i = 0; i < n; i++) v.push_back("S");
    return *this;
  }
  // Whole-byte register write.
  Seq& w(unsigned reg, unsigned value) { return c(reg).d(value & 0xFF); }
  // Read-modify-write that writes `value` back.
  Seq& m(unsigned reg, unsigned value) { return c(reg).r().d(value & 0xFF); }
  Seq& w16(unsigned reg, unsigned value) { return w(reg, value & 0xFF).w(reg + 1, (value >> 8) & 0xFF); }
  Seq& w32(unsigned reg, unsigned long value) {
    for (unsigned i = 0; i < 4; i++) w(reg + i, static_cast<unsigned>(value >> (8 * i)) & 0xFF);
    return *this;
  }
  Seq& xy(unsigned reg, unsigned x, unsigned y) { return w16(reg, x).w16(reg + 2, y); }
  // Foreground (0xD2) or background (0xD5) colour from RGB565.
  Seq& c65k(unsigned reg, unsigned rgb) {
    return w(reg, (rgb >> 8) & 0xFF).w(reg + 1, (rgb >> 3) & 0xFF).w(reg + 2, (rgb << 3) & 0xFF);
  }
  Seq& fg(unsigned rgb) { return c65k(0xD2, rgb); }
  Seq& bg(unsigned rgb) { return c65k(0xD5, rgb); }
  Seq& then(const Seq& o) {
    v.insert(v.end(), o.v.begin(), o.v.end());
    return *this;
  }

 private:
  Seq& add(char kind, unsigned value) {
    char buf[16];
    snprintf(buf, sizeof buf, "%c%02X", kind, value);
    v.push_back(buf);
    return *this;
  }
};

class LibTest : public BoardTest {
 protected:
  vb::RegisterStandIn ctl;
  void SetUp() override {
    BoardTest::SetUp();
    board.attach_bus(&ctl);
    board.set_uart_timed(false);
    board.record_bus(true);
  }
  // Every register 0 again and the recorders emptied, for the next case.
  void fresh() {
    std::memset(ctl.reg, 0, sizeof ctl.reg);
    ctl.port_words.clear();
    board.clear_records();
  }
  std::vector<std::string> cycles() const { return cycles_text(board.bus_cycles()); }
};
