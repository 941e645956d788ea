// Run scripts: what happens to the board while a firmware image runs.
//
// A script is a text file, one step a line, run in order. `#` starts a
// comment; blank lines are ignored. Steps that wait hold the script until
// their event; every other step acts at once and the script goes on.
//
//   wait key              until the firmware next waits for a key press
//                         (it polls a key pin that reads "not pressed")
//   wait touch-test       until the touch-drawing test starts (its first 5 ms pass)
//   wait <n> ms|s         for n milliseconds / seconds of board time
//   wait until <n> ms|s   until board time n
//   press <key> [<n> ms]  press a key (KEY0 KEY1 KEY2 WK_UP), release it after
//                         n ms (default 20 ms); the script goes on at once
//   hold <key>            press a key and keep it down
//   release <key>         let it go
//   auto-press <key>|off  press that key whenever the firmware waits for it
//   touch <id> <x> <y>    finger id (0-4) down at panel pixel (x, y)
//   move <n> ms <id> <x> <y> [<id> <x> <y> ...]
//                         move the listed fingers in straight lines from where
//                         they are to (x, y), all at once, over n ms (a new
//                         position every 5 ms); the script waits for the end
//   lift <id>|all         finger(s) up
//   tap <x> <y> [<n> ms]  finger 0 down at (x, y) for n ms (default 30), then up
//   pen <x> <y> | pen up  resistive panel: pressed at raw (x, y), or released
//   serial "<text>"       send bytes to the console receiver (\r \n \t \\ \" \xHH)
//   save <name>           write the panel as <name>.png
//   stop                  end the run
//
// Keys on firmware events rather than on absolute time: the controller
// bring-up's busy loops take no board time, so absolute times are only
// stable within one version of the firmware.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vboard/board.h"

namespace vb {

struct ScriptStep {
  enum class Op {
    WaitKey,
    WaitTouchTest,
    WaitFor,
    WaitUntil,
    Press,
    Hold,
    Release,
    AutoPress,
    Touch,
    Move,
    Lift,
    Tap,
    Pen,
    Serial,
    Save,
    Stop
  };
  Op op;
  int line = 0;
  std::string text;          // key name, frame name, serial bytes
  uint64_t cycles = 0;       // durations and times in HCLK cycles
  std::vector<int> ints;     // touch: id x y; move: id x y ...; lift: id (-1 all); tap/pen: x y
};

struct Script {
  std::vector<ScriptStep> steps;
};

// Parses a script; on a bad line throws ScriptError naming the line.
struct ScriptError {
  int line;
  std::string message;
  std::string what() const { return "line " + std::to_string(line) + ": " + message; }
};
Script parse_script(const std::string& text);

// The built-in script of the 1024x600 image: press KEY1 at each of the ten
// key waits after saving the panel, then draw in the touch test with several
// fingers, tap the clear button, draw again and stop.
extern const char* const kDefaultScript1024x600;
// The built-in script of the 480x272 image, for a first start (erased
// EEPROM): tap the four calibration crosses with the pen, then press KEY1 at
// each of the ten key waits after saving the panel, then draw in the touch
// test with the GT9147's fingers, tap the clear button and stop.
extern const char* const kDefaultScript480x272;
// The format above, as comment lines.
extern const char* const kScriptFormat;

// What a script drives besides the board itself.
struct ScriptHooks {
  std::function<void(int id, int x, int y)> touch;       // finger down / moved
  std::function<void(int id)> lift;                      // finger up
  std::function<void(bool down, int x, int y)> pen;      // resistive panel
  std::function<void(const std::string& name)> save;     // write a frame
  std::function<void(const std::string& message)> progress;
};

// Runs a script against the board. Attach before the firmware starts; the
// script then advances from inside the board's events and poll callbacks.
class ScriptEngine {
 public:
  ScriptEngine(Board& board, Script script, ScriptHooks hooks);
  void start();

  int key_waits() const { return key_waits_; }
  bool touch_test_started() const { return touch_test_; }
  bool finished() const { return pc_ >= script_.steps.size(); }
  // Names the step the script is held at, for diagnostics.
  std::string waiting_for() const;
  bool in_key_wait() const { return in_key_wait_; }

 private:
  void run();  // executes steps until one waits
  void on_poll(const PollInfo& p);
  void on_countdown(uint32_t reload);
  void press(const std::string& key, uint64_t hold_cycles);
  void resume_after(uint64_t cycles);

  Board& board_;
  Script script_;
  ScriptHooks hooks_;
  size_t pc_ = 0;
  bool running_ = false;
  enum class Hold { None, Key, TouchTest, Time } hold_ = Hold::None;
  uint64_t hold_token_ = 0;
  std::string auto_key_;
  bool in_key_wait_ = false;
  std::string waited_key_;
  int key_waits_ = 0;
  int consumed_waits_ = 0;
  bool touch_test_ = false;
  int finger_x_[5] = {};
  int finger_y_[5] = {};
  bool finger_down_[5] = {};
};

}  // namespace vb
