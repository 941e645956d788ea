// Runs a firmware image on the virtual board: command line, the board and
// its devices, the run script, and the outputs (console log, frames, final
// panel, canvas, summary, bus trace).
#pragma once

#include <functional>
#include <string>

namespace vb {

struct ImageInfo {
  const char* name;            // "firmware_1024x600"
  const char* default_script;  // built-in script text
  int (*entry)();              // the firmware's main
};

// The whole program: parses argv, runs, writes the outputs. Returns the exit
// status: 0 when the script ended the run, 1 when the run failed (deadlock,
// time limit, firmware fault), 2 for bad usage or input.
int run_image_main(const ImageInfo& image, int argc, char** argv);

}  // namespace vb
