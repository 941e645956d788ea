// Feeds one input of bus cycles to the controller model on the virtual
// board: shared by the libFuzzer target and the corpus test of every build.
//
// Input: a sequence of records, each a header byte h followed by its operands.
//   h & 7 == 0: command write of the next byte
//            1: data write of the next byte
//            2: data write of the next two bytes (little-endian)
//            3: status read
//            4: data read
//            5: reset pulse on PG15 (low, then high)
//            6: board time moves on by (next byte) x 1024 cycles
//            7: h == 0x0F: render panel and canvas; otherwise data write of
//               the next two bytes ((h >> 4) * 64 + 1) times
// A record cut short by the end of the input is dropped.
//
// A burst into any register but the memory data port (0x04) writes twice:
// more would only repeat the same register write.
//
// Bounded work: an input ends once the engines have visited (the pixels their
// busy time counts) and the renders have produced more than 2^14 pixels
// together, or after 4096 bus cycles; a render that would pass the pixel
// bound is left out. So no input costs much more than a millisecond even
// when it programs the largest panel, draws across the whole 16-bit
// coordinate range or streams bursts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace model_fuzz {

// What an input cost.
struct Stats {
  int bus_cycles = 0;
  uint64_t pixels = 0;  // visited by the engines, plus rendered
  int renders = 0;
  bool cut = false;  // ended by a bound before its last record
};

Stats run_one(const uint8_t* data, size_t size);

}  // namespace model_fuzz
