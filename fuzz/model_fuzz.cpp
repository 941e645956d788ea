// libFuzzer target: random bus cycles into the controller model.
#include <cstddef>
#include <cstdint>

#include "model_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)model_fuzz::run_one(data, size);
  return 0;
}
