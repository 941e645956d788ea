// libFuzzer target: see elf_fuzz_entry.h for the input.
#include <cstddef>
#include <cstdint>

#include "elf_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  elf_fuzz::run_one(data, size);
  return 0;
}
