// libFuzzer target: see script_fuzz_entry.h for the input.
#include <cstddef>
#include <cstdint>

#include "script_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  script_fuzz::run_one(data, size);
  return 0;
}
