// The reset line of a touch controller on the module: PC13, active low. Only
// a driven low resets (an undriven line is held high on the module). A pulse
// ends when the line goes high, also after a low that came from an output
// latch already at 0 without a change of level.
#pragma once

#include "vboard/board.h"

namespace vb {

class TouchResetLine {
 public:
  enum class Edge { None, Asserted, Released };
  static constexpr int kPin = 13;

  explicit TouchResetLine(const Board& b) : level_(b.level(Port::C, kPin)) {}

  bool asserted(const Board& b) const { return b.mode(Port::C, kPin) == 1 && b.level(Port::C, kPin) == 0; }
  int pulses() const { return pulses_; }

  // What a change on port C did to the line.
  Edge update(const Board& b) {
    const int level = b.level(Port::C, kPin);
    if (level == level_) return Edge::None;
    level_ = level;
    if (level == 0) return asserted(b) ? Edge::Asserted : Edge::None;
    ++pulses_;
    return Edge::Released;
  }

 private:
  int level_;
  int pulses_ = 0;
};

}  // namespace vb
