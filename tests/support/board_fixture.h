// Test fixture: a freshly reset virtual board for every test (each test runs
// in its own process, so the firmware's statics start fresh too).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "vboard/board.h"

class BoardTest : public ::testing::Test {
 protected:
  vb::Board& board = vb::Board::get();
  void SetUp() override {
    board.reset();
    // A firmware loop that never ends but keeps time moving stops here.
    board.set_time_limit(vb::ms_to_cycles(600000));
  }

  // Runs firmware code; returns the StopRun it ended with, if any.
  static bool runs_to_stop(const std::function<void()>& fn, vb::StopRun* out = nullptr) {
    try {
      fn();
    } catch (const vb::StopRun& s) {
      if (out) *out = s;
      return true;
    }
    return false;
  }
};

// Bus cycles in a compact form for table comparisons: "C01" command write,
// "D91" data write, "R" data read, "S" status read.
inline std::vector<std::string> cycles_text(const std::vector<vb::BusCycle>& cycles) {
  std::vector<std::string> out;
  char buf[16];
  for (const vb::BusCycle& c : cycles) {
    switch (c.kind) {
      case vb::BusKind::CmdWrite: snprintf(buf, sizeof buf, "C%02X", c.value); break;
      case vb::BusKind::DataWrite: snprintf(buf, sizeof buf, "D%02X", c.value); break;
      case vb::BusKind::DataRead: snprintf(buf, sizeof buf, "R"); break;
      case vb::BusKind::StatusRead: snprintf(buf, sizeof buf, "S"); break;
    }
    out.push_back(buf);
  }
  return out;
}
