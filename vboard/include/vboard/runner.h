// Runs a firmware image on the virtual board: command line, the board and
// its devices, the run script, and the outputs (console log, frames, final
// panel, canvas, summary, bus trace).
#pragma once

#include <functional>
#include <string>

namespace vb {

// The module an image runs on: what sits on the board besides the display
// controller, the keys, the LEDs and the console.
enum class BoardProfile {
  // 1024x600 panel; an FT5426 on the touch bus.
  Module1024x600,
  // 480x272 panel; on the shared touch wires a resistive panel with its
  // converter (pen from the script's pen steps) and a GT9147 (fingers from
  // the touch, move and tap steps); an AT24C02 on the EEPROM bus, fresh or
  // loaded from and saved to a file (--eeprom).
  Module480x272,
};

struct ImageInfo {
  const char* name;            // "firmware_1024x600"
  const char* default_script;  // built-in script text
  int (*entry)();              // the firmware's main
  BoardProfile board = BoardProfile::Module1024x600;
  // A module that calibrates its touch panel on its first start and keeps
  // the calibration in its EEPROM: the EEPROM byte that marks a stored
  // calibration and its value (the firmware then shows no calibration
  // screens), and the built-in script for such a start. -1: none.
  int stored_calibration_addr = -1;
  int stored_calibration_marker = 0;
  const char* calibrated_script = nullptr;
};

// The whole program: parses argv, runs, writes the outputs. Returns the exit
// status: 0 when the script ended the run, 1 when the run failed (deadlock,
// time limit, firmware fault), 2 for bad usage or input.
int run_image_main(const ImageInfo& image, int argc, char** argv);

}  // namespace vb
