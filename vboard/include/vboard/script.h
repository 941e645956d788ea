// Run scripts: what happens to the board while a firmware image runs.
//
// A script is a text file, one step a line, run in order. `#` starts a
// comment; blank lines are ignored. Lines end with LF, CR LF or a lone CR, and
// a UTF-8 byte-order mark at the start is skipped, so a script reads as a text
// editor shows it; a UTF-16 script and a NUL byte in a line are refused. Steps
// that wait hold the script until their event; every other step acts at once
// and the script goes on (a wait that ends at once goes straight on too).
//
//   wait key              until the firmware next waits for a key press
//                         (see "Key waits" below)
//   wait touch-test       until the touch-drawing test starts (its first 5 ms pass)
//   wait <n> ms|s         for n milliseconds / seconds of board time
//   wait until <n> ms|s   until board time n
//   press <key> [<n> ms]  press a key (KEY0 KEY1 KEY2 WK_UP), release it after
//                         n ms (default 20 ms); the script goes on at once
//   hold <key>            press a key and keep it down
//   release <key>         let it go
//   auto-press <key>|off  press that key (for 20 ms) at each key wait of the
//                         firmware that waits for that key
//   touch <id> <x> <y>    finger id (0-4) down at panel pixel (x, y)
//   move <n> ms <id> <x> <y> [<id> <x> <y> ...]
//                         move the listed fingers in straight lines from where
//                         they are to (x, y), all at once, over n ms (a new
//                         position every 5 ms); the script waits for the end
//   lift <id>|all         finger(s) up
//   tap <x> <y> [<n> ms]  finger 0 down at (x, y) for n ms (default 30), then up
//   pen <x> <y> | pen up  resistive panel: pressed at raw (x, y), or released
//   serial "<text>"       send bytes to the console receiver (\r \n \t \\ \" \xHH)
//   save <name>           write the panel as <name>.png (letters, digits, - _ .,
//                         at most 246 characters)
//   stop                  end the run
//
// Keys on firmware events rather than on absolute time: absolute times move
// with every change to the firmware's own timing (the controller bring-up
// alone takes about 1.1 s of board time), so they are only stable within one
// version of the firmware.
//
// Key waits. The firmware waits for a key in one place, WaitKey: after 200 ms
// it reads GPIOE's input register in a tight loop until PE3 (KEY1, active
// low) reads 0, then pauses 200 ms again. The engine sees that loop as a poll
// of a key pin (the board reports a poll after a few identical reads, and
// again while it goes on or after each jump of the clock), and counts:
//   - a poll of GPIOE IDR that reads PE3 high is a wait for KEY1; a poll of a
//     key's bit-band word (PE4 KEY0, PE3 KEY1, PE2 KEY2, PA0 WK_UP) is a wait
//     for that key, and a poll of GPIOA IDR one for WK_UP (active high), in
//     each case only while the key reads not pressed;
//   - one wait lasts from its first poll report until the firmware is seen
//     doing something else: a poll of any other kind, a poll that reads the
//     key pressed, or a SysTick count-down starting (the loop touches no
//     SysTick; WaitKey's closing pause starts one). Reports of the same poll
//     in between belong to the same wait, whatever else the script does
//     meanwhile (pressing another key changes the value read, not the wait).
// `wait key` goes on at the next such wait, or at once when the firmware is
// in one that no `wait key` has taken yet and that no press of its key has
// answered. `auto-press K` presses K once in each wait for K and in no other.
#pragma once

#include <cstddef>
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

// Longest frame name `save` takes: the frame is written as <name>.png under
// the temporary name <name>.png.part, which must fit a file name of 255 bytes.
constexpr size_t kMaxFrameName = 255 - (sizeof(".png.part") - 1);

// Parses a script; on a bad line throws ScriptError naming the line.
struct ScriptError {
  int line;
  std::string message;
  std::string what() const { return "line " + std::to_string(line) + ": " + message; }
};

// What the board a script runs on has, so that steps that could do nothing
// there are refused with their line: finger steps outside the touch panel,
// pen steps without a resistive panel. The default takes every step (any
// 16-bit position, a pen), as for a script read with no board in mind.
struct ScriptBoard {
  int touch_width = 65536;   // finger positions: x below this, y below touch_height
  int touch_height = 65536;
  bool pen = true;           // a resistive panel for `pen` steps
  const char* name = "this board";  // for messages ("firmware_1024x600")
};
// Also refuses a frame saved twice under one name (the second would replace
// the first).
Script parse_script(const std::string& text, const ScriptBoard& board = {});

// The built-in script of the 1024x600 image: press KEY1 at each of the ten
// key waits after saving the panel, then draw in the touch test with several
// fingers, tap the clear button, draw again and stop.
extern const char* const kDefaultScript1024x600;
// The built-in script of the 480x272 image, for a first start (erased
// EEPROM): tap the four calibration crosses with the pen, then press KEY1 at
// each of the ten key waits after saving the panel, then draw in the touch
// test with the GT9147's fingers, tap the clear button and stop.
extern const char* const kDefaultScript480x272;
// The same for a start with a stored calibration, which shows no calibration
// screens: no pen taps and no calibration frames.
extern const char* const kDefaultScript480x272Calibrated;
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
  // The step the script is held at, or nullptr once it has run to its end.
  const ScriptStep* current_step() const { return finished() ? nullptr : &script_.steps[pc_]; }
  // The key of the last auto-press step, "" with none or after "auto-press off".
  const std::string& auto_key() const { return auto_key_; }
  // Names the step the script is held at, for diagnostics.
  std::string waiting_for() const;
  // True while the firmware is in a key wait (see "Key waits" above), and the
  // key that wait is for ("KEY1" for WaitKey).
  bool in_key_wait() const { return in_key_wait_; }
  const std::string& waited_key() const { return waited_key_; }

 private:
  void run();  // executes steps until one waits
  void on_poll(const PollInfo& p);
  void on_countdown(uint32_t reload);
  void end_key_wait();
  void note_key_down(const std::string& key);
  void auto_press();
  void press(const std::string& key, uint64_t hold_cycles);
  void resume_after(uint64_t cycles);
  void schedule_move_step(uint64_t token);

  Board& board_;
  Script script_;
  ScriptHooks hooks_;
  size_t pc_ = 0;
  bool running_ = false;
  enum class Hold { None, Key, TouchTest, Time } hold_ = Hold::None;
  uint64_t hold_token_ = 0;
  std::string auto_key_;
  bool in_key_wait_ = false;
  std::string waited_key_;     // the key of the wait in progress
  bool wait_answered_ = false;  // its key was pressed during it
  int key_waits_ = 0;
  int consumed_waits_ = 0;
  bool touch_test_ = false;
  int finger_x_[5] = {};
  int finger_y_[5] = {};
  bool finger_down_[5] = {};
  // The move in progress: its positions are made one at a time, each when
  // the clock reaches the previous one, so a move of any length holds one
  // scheduled event.
  struct Track {
    int id, x0, y0, x1, y1;
  };
  std::vector<Track> move_tracks_;
  uint64_t move_start_ = 0, move_cycles_ = 0, move_steps_ = 0, move_done_ = 0;
};

}  // namespace vb
