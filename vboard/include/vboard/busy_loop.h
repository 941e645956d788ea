// What the seam's busy-loop primitive (hw_busy_loop) costs on the chip.
//
// The target build's loop, at one HCLK cycle per instruction, measured from
// the chip image under the emulated CPU (tests/chip checks these numbers
// against a run of the image): a call with no units executes 10
// instructions, each unit 15 more, and each pass of a unit's inner loop 7.
// Flash wait states and the pipeline are not counted, as nowhere on the
// virtual board.
#pragma once

#include <cstdint>

namespace vb {

constexpr uint64_t kBusyLoopCallInstructions = 10;
constexpr uint64_t kBusyLoopUnitInstructions = 15;
constexpr uint64_t kBusyLoopPassInstructions = 7;

constexpr uint64_t busy_loop_cycles(uint16_t units, uint16_t passes) {
  return kBusyLoopCallInstructions +
         uint64_t(units) * (kBusyLoopUnitInstructions + uint64_t(passes) * kBusyLoopPassInstructions);
}

}  // namespace vb
