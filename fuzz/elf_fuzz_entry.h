// Feeds one input to the chip-image loader as the file given to --elf, and
// runs what it accepts briefly on the emulated chip; shared by the libFuzzer
// target and the corpus test of every build.
//
// Input: the bytes of the file. What is checked (a violation aborts, a
// finding):
//   - a refused file comes with a message that names the file;
//   - an accepted image keeps every segment inside the chip's flash, has its
//     vector table at the start of flash and its symbols sorted by address,
//     and names any address through describe_pc without reading outside its
//     tables;
//   - the accepted image then runs from reset on a freshly reset board with
//     nothing attached, for at most 50 us of board time in instruction time:
//     whatever it holds (a hostile stack top, a reset vector anywhere, code
//     that spins or faults), the run ends with a StopRun, and the stack
//     summary and the where() diagnostic stay inside the chip's memory.
// Memory and time per input stay bounded by the file's own size (the
// sanitizers' rss limit and libFuzzer's -timeout catch what does not).
#pragma once

#include <cstddef>
#include <cstdint>

namespace elf_fuzz {

void run_one(const uint8_t* data, size_t size);

}  // namespace elf_fuzz
