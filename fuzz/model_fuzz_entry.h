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
//            7: h == 0x0F: render panel and canvas (at most four times an
//               input); otherwise data write of
//               the next two bytes ((h >> 4) * 64 + 1) times
// A record cut short by the end of the input is dropped; an input ends after
// a few hundred engine operations.
#pragma once

#include <cstddef>
#include <cstdint>

namespace model_fuzz {

void run_one(const uint8_t* data, size_t size);

}  // namespace model_fuzz
