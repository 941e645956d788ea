// Feeds one input to the run-script parser: shared by the libFuzzer target
// and the corpus test of every build.
//
// Input: the bytes of a script file. vb::parse_script must return a Script
// or throw vb::ScriptError, and nothing else; what it returns is checked
// against the format:
//   - one step a line, line numbers rising, inside the text;
//   - operands in their ranges (fingers 0-4, coordinates 0-65535, raw pen
//     values 0-4095, times at most 10,000,000 s), key names and frame names
//     as the format allows them;
//   - an error names a line of the text and says something;
//   - the same text with every line end written as LF (CR LF and a lone CR
//     are line ends as well) parses to the same steps or the same error.
// A violation aborts (a finding).
#pragma once

#include <cstddef>
#include <cstdint>

namespace script_fuzz {

void run_one(const uint8_t* data, size_t size);

}  // namespace script_fuzz
