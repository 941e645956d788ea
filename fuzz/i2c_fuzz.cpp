// libFuzzer target: see i2c_fuzz_entry.h for the input.
#include <cstddef>
#include <cstdint>

#include "i2c_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  i2c_fuzz::run_one(data, size);
  return 0;
}
