/*
 * Turns a text script into a list of steps and plays them against the board, so that key, touch,
 * pen and serial input follows what the firmware is doing. parse_script checks the whole text and
 * throws a ScriptError with the line number at the first bad line, before a step has run.
 * ScriptEngine::start() hooks into the board and calls run(), which executes steps until one has
 * to wait and sets hold_. A key poll, a count-down or a scheduled event then clears hold_,
 * advances pc_ and calls run() again. The built-in scripts at the end are plain text in the same
 * format.
 */
#include "vboard/script.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

namespace vb {

namespace {

// 21000 counts make one millisecond here, so the reload value on_countdown() looks for is 105000.
constexpr uint32_t kTouchTestPassReload = 5u * 21000u;  // the touch test's 5 ms pause
constexpr uint64_t kMoveStep = ms_to_cycles(5);
constexpr uint64_t kDefaultPress = ms_to_cycles(20);
constexpr uint64_t kDefaultTap = ms_to_cycles(30);
// Counted in board cycles at 168 per microsecond, like the times from parse_duration: 168000000 *
// 10 / 115200 = 14583.3, cut to a whole cycle.
constexpr uint64_t kSerialByte = 14583;  // ten bits at 115200 baud

constexpr uintptr_t kGpioAIdr = 0x40020010u;
constexpr uintptr_t kGpioEIdr = 0x40021010u;
// Cortex-M bit-banding gives each bit of a peripheral register a 32-bit word of its own: 32 bytes
// of alias per register byte, 4 per bit. For bit 3 of 0x40021010 the offset 0x21010 * 32 is
// 0x420200, plus 12, which gives 0x4242020C.
constexpr uintptr_t bit_band_word(uintptr_t reg, int bit) { return 0x42000000u + (reg - 0x40000000u) * 32 + bit * 4u; }

// What a poll of a key pin says: the key the firmware waits for and whether
// that key reads pressed. Not a key poll: key == nullptr.
struct KeyPoll {
  const char* key = nullptr;
  bool pressed = false;
};

// Recognises two ways of reading a key: the whole input register, or the bit-band word of one pin.
// KEY0 to KEY2 read 0 when pressed and WK_UP reads 1 when pressed. A read of all of port E counts
// as a poll of KEY1, whatever the bits of KEY0 and KEY2 say.
KeyPoll key_poll(uintptr_t addr, uint32_t value) {
  // WaitKey reads the whole input register and tests PE3.
  if (addr == kGpioEIdr) return {"KEY1", (value & (1u << 3)) == 0};
  if (addr == kGpioAIdr) return {"WK_UP", (value & 1u) != 0};
  struct Word {
    uintptr_t reg;
    int bit;
    const char* key;
    bool active_high;
  };
  static constexpr Word kWords[] = {
      {kGpioEIdr, 4, "KEY0", false}, {kGpioEIdr, 3, "KEY1", false},
      {kGpioEIdr, 2, "KEY2", false}, {kGpioAIdr, 0, "WK_UP", true}};
  for (const Word& w : kWords) {
    // A bit-band read yields just the one bit, so comparing "is it set" with the key's active
    // level covers both polarities: value 0 on an active-low key means pressed, value 0 on WK_UP
    // means released.
    if (addr == bit_band_word(w.reg, w.bit)) return {w.key, (value != 0) == w.active_high};
  }
  return {};
}

bool valid_key(const std::string& k) { return k == "KEY0" || k == "KEY1" || k == "KEY2" || k == "WK_UP"; }

// Splits at white space and drops everything from a '#' outside quotes. A quoted word keeps its
// opening quote as a marker and loses its closing one, so serial "a #b" gives the words serial and
// "a #b with the quote still in front. Escapes stay as written until unescape() runs. A returned
// word has at least one character, which lets callers look at w[1][0].
std::vector<std::string> split_words(const std::string& line, int lineno) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    if (std::isspace(static_cast<unsigned char>(line[i]))) {
      ++i;
      continue;
    }
    if (line[i] == '#') break;
    if (line[i] == '"') {
      std::string w = "\"";
      ++i;
      bool closed = false;
      while (i < line.size()) {
        // The backslash and the character after it are copied as a pair, so an escaped quote does
        // not close the string and an escaped backslash before a quote does not hide that quote.
        if (line[i] == '\\' && i + 1 < line.size()) {
          w += line[i];
          w += line[i + 1];
          i += 2;
          continue;
        }
        if (line[i] == '"') {
          closed = true;
          ++i;
          break;
        }
        w += line[i++];
      }
      if (!closed) throw ScriptError{lineno, "unterminated string"};
      words.push_back(w);
      continue;
    }
    std::string w;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])) && line[i] != '#') w += line[i++];
    words.push_back(w);
  }
  return words;
}

// Expects a word as split_words() returns it, opening quote included, which is why the loop starts
// at index 1. The result may contain NUL bytes (\x00), so its length has to come from size(), not
// from a C string call.
std::string unescape(const std::string& quoted, int lineno) {
  std::string out;
  for (size_t i = 1; i < quoted.size(); ++i) {
    char c = quoted[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= quoted.size()) throw ScriptError{lineno, "bad escape at end of string"};
    switch (quoted[i]) {
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case 'x': {
        // Here i stands on the 'x', and both digits must lie inside the word. In "\x41 the x is at
        // index 2 and the size is 5, so index 4 is still valid; with one digit less the test fails
        // before the substring is taken.
        if (i + 2 >= quoted.size() + 0 || !std::isxdigit(static_cast<unsigned char>(quoted[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(quoted[i + 2]))) {
          throw ScriptError{lineno, "\\x needs two hex digits"};
        }
        out += static_cast<char>(std::strtol(quoted.substr(i + 1, 2).c_str(), nullptr, 16));
        i += 2;
        break;
      }
      default: throw ScriptError{lineno, std::string("unknown escape \\") + quoted[i]};
    }
  }
  return out;
}

// Accepts a decimal number that fills the whole word and lies in lo..hi, both ends included; 12px
// is refused because strtol stops at the p. A number too big for long is clamped by strtol to
// LONG_MIN or LONG_MAX, so the range test refuses it for any narrower range.
long parse_int(const std::string& w, int lineno, long lo, long hi, const char* what) {
  char* end = nullptr;
  const long v = std::strtol(w.c_str(), &end, 10);
  if (w.empty() || *end != 0) throw ScriptError{lineno, std::string(what) + " must be a whole number, not '" + w + "'"};
  if (v < lo || v > hi) {
    throw ScriptError{lineno, std::string(what) + " " + w + " is out of range " + std::to_string(lo) + ".." +
                                  std::to_string(hi)};
  }
  return v;
}

// Converts a number and its unit to board cycles, rounded to the nearest one: 2.5 ms becomes
// 420000. Zero is allowed, and a tiny value can round to zero, so the steps that use the result
// must cope with no time at all.
uint64_t parse_duration(const std::string& num, const std::string& unit, int lineno) {
  char* end = nullptr;
  const double v = std::strtod(num.c_str(), &end);
  if (num.empty() || *end != 0 || !std::isfinite(v) || v < 0) {
    throw ScriptError{lineno, "time must be a non-negative number, not '" + num + "'"};
  }
  // The limit applies to the number before its unit is known. The largest case, 1e7 s, is 1.68e15
  // cycles, which fits easily in 64 bits and leaves room for adding the current board time.
  if (v > 1e7) throw ScriptError{lineno, "time " + num + " is too large"};
  if (unit == "ms") return static_cast<uint64_t>(std::llround(v * 168000.0));
  if (unit == "s") return static_cast<uint64_t>(std::llround(v * 168000000.0));
  if (unit == "us") return static_cast<uint64_t>(std::llround(v * 168.0));
  throw ScriptError{lineno, "time unit must be us, ms or s, not '" + unit + "'"};
}

}  // namespace

// Works line by line and stops at the first error by throwing, so a caller gets a complete script
// or none. The checks made here are what ScriptEngine::run() relies on when it indexes ints and
// the finger arrays without testing again.
Script parse_script(const std::string& text, const ScriptBoard& board) {
  Script script;
  std::map<std::string, int> saved_on;  // frame name -> line of its save
  size_t pos = 0;
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;  // UTF-8 byte-order mark
  if (text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0) {
    throw ScriptError{1, "the script is UTF-16 text (it starts with a UTF-16 byte-order mark); save it as UTF-8 or ASCII"};
  }
  int lineno = 0;
  while (pos < text.size()) {
    // A line ends at LF, CR LF or a lone CR, as an editor shows it.
    const size_t end = text.find_first_of("\r\n", pos);
    const std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (end == std::string::npos) {
      pos = text.size();
    } else {
      // CR LF must be taken as one line end, or each line of such a file would count twice and the
      // line numbers in errors and in waiting_for() would be wrong.
      pos = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    ++lineno;
    const size_t nul = line.find('\0');
    if (nul != std::string::npos) {
      throw ScriptError{lineno, "NUL byte (0x00) at column " + std::to_string(nul + 1) +
                                    ": a script is text (a serial string sends one as \\x00)"};
    }
    const std::vector<std::string> w = split_words(line, lineno);
    // Blank and comment lines give no step, but they have already been counted in lineno.
    if (w.empty()) continue;
    ScriptStep s;
    s.line = lineno;
    const std::string& cmd = w[0];
    // The limits count the command word too, while the message counts arguments: need(2, 2) is
    // reported as 1 argument.
    auto need = [&](size_t lo, size_t hi) {
      if (w.size() < lo || w.size() > hi) {
        throw ScriptError{lineno, "'" + cmd + "' takes " +
                                      (lo == hi ? std::to_string(lo - 1) : std::to_string(lo - 1) + " to " + std::to_string(hi - 1)) +
                                      " argument(s)"};
      }
    };
    auto key_arg = [&](const std::string& k) {
      if (!valid_key(k)) throw ScriptError{lineno, "unknown key '" + k + "' (KEY0, KEY1, KEY2 or WK_UP)"};
      return k;
    };
    // A finger position on the touch panel: one outside it (a negative one
    // too) reaches no controller, and the message gives the panel's range.
    auto finger_at = [&](const std::string& xs, const std::string& ys, std::vector<int>* ints) {
      // The full range of long is passed so that a number outside the panel gets the message below
      // instead of the general one. One too large for long arrives clamped, and that is still
      // outside the panel.
      const long x = parse_int(xs, lineno, LONG_MIN, LONG_MAX, "x"), y = parse_int(ys, lineno, LONG_MIN, LONG_MAX, "y");
      if (x < 0 || y < 0 || x >= board.touch_width || y >= board.touch_height) {
        throw ScriptError{lineno, "(" + xs + ", " + ys + ") is outside the touch panel of " + board.name + " (x 0.." +
                                      std::to_string(board.touch_width - 1) + ", y 0.." +
                                      std::to_string(board.touch_height - 1) + ")"};
      }
      ints->push_back(static_cast<int>(x));
      ints->push_back(static_cast<int>(y));
    };
    if (cmd == "wait") {
      need(2, 4);
      if (w[1] == "key" && w.size() == 2) {
        s.op = ScriptStep::Op::WaitKey;
      } else if (w[1] == "touch-test" && w.size() == 2) {
        s.op = ScriptStep::Op::WaitTouchTest;
      } else if (w[1] == "until" && w.size() == 4) {
        s.op = ScriptStep::Op::WaitUntil;
        // For "wait until" cycles holds a point in board time; in the other timed steps it holds a
        // length.
        s.cycles = parse_duration(w[2], w[3], lineno);
      } else if (w.size() == 3) {
        s.op = ScriptStep::Op::WaitFor;
        s.cycles = parse_duration(w[1], w[2], lineno);
      } else {
        throw ScriptError{lineno, "wait what? (key, touch-test, <n> ms, until <n> s)"};
      }
    } else if (cmd == "press") {
      if (w.size() != 2 && w.size() != 4) throw ScriptError{lineno, "'press' takes a key and optionally <n> ms"};
      s.op = ScriptStep::Op::Press;
      s.text = key_arg(w[1]);
      s.cycles = w.size() == 4 ? parse_duration(w[2], w[3], lineno) : kDefaultPress;
    } else if (cmd == "hold" || cmd == "release") {
      need(2, 2);
      s.op = cmd == "hold" ? ScriptStep::Op::Hold : ScriptStep::Op::Release;
      s.text = key_arg(w[1]);
    } else if (cmd == "auto-press") {
      need(2, 2);
      s.op = ScriptStep::Op::AutoPress;
      // An empty text stands for "off"; ScriptEngine::auto_press() tests for it.
      s.text = w[1] == "off" ? "" : key_arg(w[1]);
    } else if (cmd == "touch") {
      need(4, 4);
      s.op = ScriptStep::Op::Touch;
      s.ints = {static_cast<int>(parse_int(w[1], lineno, 0, 4, "finger"))};
      finger_at(w[2], w[3], &s.ints);
    } else if (cmd == "move") {
      // Three words for the command and its time, then whole triples. "move 300 ms 0 500 150 1 500
      // 300" has 9 words, so two fingers; 8 words would leave a finger without its y and are
      // refused. The steps keep the triples flat in ints: id, x, y, id, x, y.
      if (w.size() < 6 || (w.size() - 3) % 3 != 0) {
        throw ScriptError{lineno, "'move' takes <n> ms and one or more <finger> <x> <y>"};
      }
      s.op = ScriptStep::Op::Move;
      s.cycles = parse_duration(w[1], w[2], lineno);
      for (size_t i = 3; i < w.size(); i += 3) {
        s.ints.push_back(static_cast<int>(parse_int(w[i], lineno, 0, 4, "finger")));
        finger_at(w[i + 1], w[i + 2], &s.ints);
      }
    } else if (cmd == "lift") {
      need(2, 2);
      s.op = ScriptStep::Op::Lift;
      // -1 stands for all fingers; parse_int allows 0 to 4, so a script cannot write it as a
      // number.
      s.ints = {w[1] == "all" ? -1 : static_cast<int>(parse_int(w[1], lineno, 0, 4, "finger"))};
    } else if (cmd == "tap") {
      if (w.size() != 3 && w.size() != 5) throw ScriptError{lineno, "'tap' takes <x> <y> and optionally <n> ms"};
      s.op = ScriptStep::Op::Tap;
      finger_at(w[1], w[2], &s.ints);
      s.cycles = w.size() == 5 ? parse_duration(w[3], w[4], lineno) : kDefaultTap;
    } else if (cmd == "pen") {
      if (!board.pen) throw ScriptError{lineno, std::string("'pen' needs a resistive panel, and ") + board.name + " has none"};
      s.op = ScriptStep::Op::Pen;
      if (w.size() == 2 && w[1] == "up") {
        // Empty ints mean pen up, and two values mean pen down at that raw position. run() tells
        // the two apart by this alone.
        s.ints = {};
      } else if (w.size() == 3) {
        s.ints = {static_cast<int>(parse_int(w[1], lineno, 0, 4095, "raw x")),
                  static_cast<int>(parse_int(w[2], lineno, 0, 4095, "raw y"))};
      } else {
        throw ScriptError{lineno, "'pen' takes <raw x> <raw y> or 'up'"};
      }
    } else if (cmd == "serial") {
      need(2, 2);
      if (w[1].empty() || w[1][0] != '"') throw ScriptError{lineno, "'serial' takes a quoted string"};
      s.op = ScriptStep::Op::Serial;
      s.text = unescape(w[1], lineno);
    } else if (cmd == "save") {
      need(2, 2);
      // A frame name is a plain file name: it cannot leave the output folder.
      for (char c : w[1]) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.')) {
          throw ScriptError{lineno, "frame name '" + w[1] + "' may hold only letters, digits, '-', '_' and '.'"};
        }
      }
      if (w[1][0] == '.') throw ScriptError{lineno, "frame name must not start with '.'"};
      if (w[1].size() > kMaxFrameName) {
        throw ScriptError{lineno, "frame name of " + std::to_string(w[1].size()) + " characters is too long for a file (at most " +
                                      std::to_string(kMaxFrameName) + ")"};
      }
      // emplace leaves an existing entry as it is and returns it, so the message can name the line
      // of the first save.
      const auto first = saved_on.emplace(w[1], lineno);
      if (!first.second) {
        throw ScriptError{lineno, "frame '" + w[1] + "' is already saved on line " + std::to_string(first.first->second) +
                                      " (this save would replace it); give each frame its own name"};
      }
      s.op = ScriptStep::Op::Save;
      s.text = w[1];
    } else if (cmd == "stop") {
      need(1, 1);
      s.op = ScriptStep::Op::Stop;
    } else {
      throw ScriptError{lineno, "unknown step '" + cmd + "'"};
    }
    script.steps.push_back(std::move(s));
  }
  return script;
}

ScriptEngine::ScriptEngine(Board& board, Script script, ScriptHooks hooks)
    : board_(board), script_(std::move(script)), hooks_(std::move(hooks)) {}

// The listeners go in before run(), so that a poll or count-down caused by the first steps is not
// missed. They and the scheduled events hold a plain this pointer, so the engine must stay alive
// and in place for as long as the board can call them.
void ScriptEngine::start() {
  board_.add_poll_listener([this](const PollInfo& p) { on_poll(p); });
  board_.set_countdown_listener([this](uint32_t reload) { on_countdown(reload); });
  run();
}

// Names the step at pc_, which stays on a waiting step until its event arrives.
std::string ScriptEngine::waiting_for() const {
  if (pc_ >= script_.steps.size()) return "the end of the script";
  const ScriptStep& s = script_.steps[pc_];
  std::string what;
  switch (s.op) {
    case ScriptStep::Op::WaitKey: what = "wait key"; break;
    case ScriptStep::Op::WaitTouchTest: what = "wait touch-test"; break;
    case ScriptStep::Op::WaitFor: what = "wait"; break;
    case ScriptStep::Op::WaitUntil: what = "wait until"; break;
    case ScriptStep::Op::Move: what = "move"; break;
    case ScriptStep::Op::Tap: what = "tap"; break;
    default: what = "a step"; break;
  }
  return what + " (line " + std::to_string(s.line) + ")";
}

// Marks the current key wait as answered when the awaited key goes down. The firmware may not have
// read the pin yet, and without the mark a following "wait key" or the auto-press would take the
// same wait a second time.
void ScriptEngine::note_key_down(const std::string& key) {
  if (in_key_wait_ && key == waited_key_) wait_answered_ = true;
}

// Returns at once and leaves the release to a scheduled event, so the script goes on while the key
// is down. The lambda keeps its own copy of the key name.
void ScriptEngine::press(const std::string& key, uint64_t hold_cycles) {
  board_.set_key(key, true);
  note_key_down(key);
  board_.schedule(board_.now() + hold_cycles, [this, key] { board_.set_key(key, false); });
}

// Called both when a new key wait starts and when an auto-press step runs, so switching it on in
// the middle of a wait answers that wait too. It does nothing if a script step has already pressed
// the key.
void ScriptEngine::auto_press() {
  if (in_key_wait_ && !wait_answered_ && !auto_key_.empty() && auto_key_ == waited_key_) press(auto_key_, kDefaultPress);
}

// Holds the script for the given time, then steps past the current step. Each hold gets a new
// token, and the event acts only if its own token is still the current one, so an event left from
// an earlier hold cannot end a later one.
void ScriptEngine::resume_after(uint64_t cycles) {
  hold_ = Hold::Time;
  const uint64_t token = ++hold_token_;
  // An event that is already due runs inside schedule(); run() then sees the
  // hold gone and goes on with the next step.
  board_.schedule(board_.now() + cycles, [this, token] {
    if (hold_ == Hold::Time && hold_token_ == token) {
      hold_ = Hold::None;
      ++pc_;
      run();
    }
  });
}

// Only one step of a move is scheduled at a time, each scheduling the next under the same token. A
// 12 ms move has 12 / 5 = 2 steps: the first at 5 ms, halfway along the line, and the second at 12
// ms exactly on the target, since the last step uses move_cycles_ and not k * 5 ms.
void ScriptEngine::schedule_move_step(uint64_t token) {
  // Step k of n lands k * 5 ms after the start, the last one at the end of the
  // move, at the fraction k / n of the way.
  const uint64_t k = move_done_ + 1;
  const uint64_t at = move_start_ + (k == move_steps_ ? move_cycles_ : k * kMoveStep);
  board_.schedule(at, [this, token, k] {
    if (hold_ != Hold::Time || hold_token_ != token) return;
    const double f = static_cast<double>(k) / static_cast<double>(move_steps_);
    for (const Track& t : move_tracks_) {
      const int x = static_cast<int>(std::lround(t.x0 + (t.x1 - t.x0) * f));
      const int y = static_cast<int>(std::lround(t.y0 + (t.y1 - t.y0) * f));
      if (hooks_.touch) hooks_.touch(t.id, x, y);
    }
    move_done_ = k;
    if (k < move_steps_) {
      schedule_move_step(token);
      return;
    }
    hold_ = Hold::None;
    ++pc_;
    run();
  });
}

// Clearing the key name makes the next poll that reads a key as released count as a new wait, even
// for the same key.
void ScriptEngine::end_key_wait() {
  in_key_wait_ = false;
  waited_key_.clear();
  wait_answered_ = false;
}

// Works out the firmware's key waits from its pin reads. A wait begins with a read of a key as not
// pressed and lasts while reads of that same key keep saying so; a pressed reading, another key or
// another address ends it. A loop polling KEY1 a thousand times is therefore one wait.
void ScriptEngine::on_poll(const PollInfo& p) {
  const KeyPoll kp = key_poll(p.addr, p.value);
  if (kp.key == nullptr || kp.pressed) {
    // The firmware polls something else, or reads its key pressed: it is not
    // (or no longer) waiting for a key.
    end_key_wait();
    return;
  }
  if (in_key_wait_ && waited_key_ == kp.key) return;  // the same wait goes on
  end_key_wait();
  in_key_wait_ = true;
  waited_key_ = kp.key;
  ++key_waits_;
  if (hooks_.progress) hooks_.progress("key wait " + std::to_string(key_waits_));
  if (hold_ == Hold::Key) {
    hold_ = Hold::None;
    // Marks this wait as used before run() goes on, so that a second "wait key" right behind the
    // first holds for the next wait and does not pass on this one.
    consumed_waits_ = key_waits_;
    ++pc_;
    run();
  }
  // Comes after run() so that the script has the first say: a save placed after "wait key" happens
  // before the automatic press, and a press by the script itself makes auto_press() do nothing.
  auto_press();
}

// Spots the start of the touch test by the reload value of its pause. touch_test_ stays set from
// then on, so later passes are ignored and a "wait touch-test" reached afterwards passes at once.
void ScriptEngine::on_countdown(uint32_t reload) {
  end_key_wait();  // a count-down is no key poll: the firmware left its wait
  if (reload != kTouchTestPassReload || touch_test_) return;
  touch_test_ = true;
  if (hooks_.progress) hooks_.progress("touch test started");
  if (hold_ == Hold::TouchTest) {
    hold_ = Hold::None;
    ++pc_;
    run();
  }
}

void ScriptEngine::run() {
  // The board may run a due event inside schedule(), and that event calls run() again. The inner
  // call returns here and the outer loop carries on, so steps are not executed in a nested loop.
  if (running_) return;
  running_ = true;
  struct Clear {
    // The destructor resets the flag on each way out, the early returns and an exception included;
    // a flag left set would make all later run() calls do nothing.
    bool& r;
    ~Clear() { r = false; }
  } clear{running_};
  // How a case leaves the switch decides who advances pc_. A break means the step is done and the
  // line at the bottom advances it. A return means the step is held and its event will advance it.
  // A continue means the event has already run and advanced it, so advancing again would skip a
  // step.
  while (pc_ < script_.steps.size() && hold_ == Hold::None) {
    const ScriptStep& s = script_.steps[pc_];
    switch (s.op) {
      case ScriptStep::Op::WaitKey:
        // A wait already under way counts if it is neither answered nor used by an earlier "wait
        // key". After "wait key" and "press KEY1" the same wait may still be open, but it is
        // marked answered, so the next "wait key" holds until the firmware has moved on to a new
        // one.
        if (in_key_wait_ && !wait_answered_ && consumed_waits_ < key_waits_) {
          consumed_waits_ = key_waits_;  // the firmware is already waiting
          break;
        }
        hold_ = Hold::Key;
        return;
      case ScriptStep::Op::WaitTouchTest:
        if (touch_test_) break;
        hold_ = Hold::TouchTest;
        return;
      case ScriptStep::Op::WaitFor:
        resume_after(s.cycles);
        if (hold_ == Hold::None) continue;  // a wait of 0: already over
        return;
      case ScriptStep::Op::WaitUntil:
        // A time already reached is no error, and the step simply passes. The test also keeps the
        // subtraction below from wrapping around in unsigned arithmetic.
        if (board_.now() >= s.cycles) break;
        resume_after(s.cycles - board_.now());
        return;
      case ScriptStep::Op::Press:
        press(s.text, s.cycles);
        break;
      case ScriptStep::Op::Hold:
        board_.set_key(s.text, true);
        note_key_down(s.text);
        break;
      case ScriptStep::Op::Release:
        board_.set_key(s.text, false);
        break;
      case ScriptStep::Op::AutoPress:
        auto_key_ = s.text;
        auto_press();
        break;
      case ScriptStep::Op::Touch:
        // The position is kept as well as reported, because a later move starts from it.
        finger_down_[s.ints[0]] = true;
        finger_x_[s.ints[0]] = s.ints[1];
        finger_y_[s.ints[0]] = s.ints[2];
        if (hooks_.touch) hooks_.touch(s.ints[0], s.ints[1], s.ints[2]);
        break;
      case ScriptStep::Op::Lift:
        for (int id = 0; id < 5; ++id) {
          if (s.ints[0] == -1 || s.ints[0] == id) {
            // Only fingers that are down are reported as lifted, so "lift all" with two fingers
            // down makes two calls.
            if (finger_down_[id] && hooks_.lift) hooks_.lift(id);
            finger_down_[id] = false;
          }
        }
        break;
      case ScriptStep::Op::Move: {
        move_tracks_.clear();
        for (size_t i = 0; i < s.ints.size(); i += 3) {
          const int id = s.ints[i];
          // A finger that is up has no starting point, so it goes down at its target and stays
          // there for the length of the move. A finger that is down starts from its last recorded
          // position.
          const int x0 = finger_down_[id] ? finger_x_[id] : s.ints[i + 1];
          const int y0 = finger_down_[id] ? finger_y_[id] : s.ints[i + 2];
          move_tracks_.push_back(Track{id, x0, y0, s.ints[i + 1], s.ints[i + 2]});
          finger_down_[id] = true;
          // The target is recorded at the start of the move. The script is held until the end, so
          // the next step finds the finger where it really is by then.
          finger_x_[id] = s.ints[i + 1];
          finger_y_[id] = s.ints[i + 2];
          if (hooks_.touch) hooks_.touch(id, x0, y0);
        }
        move_start_ = board_.now();
        move_cycles_ = s.cycles;
        // At least one step, so that a move shorter than 5 ms still reaches its target and the
        // fraction k / n does not divide by zero.
        move_steps_ = s.cycles / kMoveStep == 0 ? 1 : s.cycles / kMoveStep;
        move_done_ = 0;
        hold_ = Hold::Time;
        schedule_move_step(++hold_token_);
        if (hold_ == Hold::None) continue;  // a move of 0: already at its end
        return;
      }
      // A tap uses finger 0, so one that is already down jumps to the tap position and is up
      // afterwards. The lift and the resume are due at the same board time, and the lift is
      // scheduled first.
      case ScriptStep::Op::Tap: {
        const int x = s.ints[0], y = s.ints[1];
        finger_down_[0] = true;
        finger_x_[0] = x;
        finger_y_[0] = y;
        if (hooks_.touch) hooks_.touch(0, x, y);
        board_.schedule(board_.now() + s.cycles, [this] {
          finger_down_[0] = false;
          if (hooks_.lift) hooks_.lift(0);
        });
        resume_after(s.cycles);
        if (hold_ == Hold::None) continue;  // a tap of 0: already lifted
        return;
      }
      case ScriptStep::Op::Pen:
        if (hooks_.pen) hooks_.pen(!s.ints.empty(), s.ints.empty() ? 0 : s.ints[0], s.ints.empty() ? 0 : s.ints[1]);
        break;
      case ScriptStep::Op::Serial: {
        // The bytes are handed over at once, each with its own arrival time one byte length after
        // the last: three characters arrive 14583, 29166 and 43749 cycles from now. The script
        // does not wait for them, so a step that depends on the text needs a wait in between.
        uint64_t t = board_.now();
        for (unsigned char c : s.text) {
          t += kSerialByte;
          board_.uart_send_to_firmware(c, t);
        }
        break;
      }
      case ScriptStep::Op::Save:
        if (hooks_.save) hooks_.save(s.text);
        break;
      case ScriptStep::Op::Stop:
        ++pc_;
        board_.stop(StopRun::Why::Done, "the script stopped the run (line " + std::to_string(s.line) + ")");
    }
    ++pc_;
  }
}

// Help text for script writers, kept by hand: the 20 ms and 30 ms defaults repeat kDefaultPress
// and kDefaultTap, and the name length repeats kMaxFrameName. Change them together, and add a line
// here for each new command in parse_script. Each line starts with '#', so the text itself parses
// as an empty script.
const char* const kScriptFormat = R"(# Run script format: one step a line, run in order; '#' starts a comment.
# Steps that wait hold the script until their event; the others act at once.
#   wait key              until the firmware next waits for a key press
#   wait touch-test       until the touch-drawing test starts (its first 5 ms pass)
#   wait <n> us|ms|s      for n microseconds / milliseconds / seconds of board time
#   wait until <n> us|ms|s  until board time n
#   press <key> [<n> ms]  press KEY0, KEY1, KEY2 or WK_UP; release after n ms (20)
#   hold <key> / release <key>
#   auto-press <key>|off  press that key at each key wait of the firmware for it
#                         (the firmware's key waits are for KEY1)
#   touch <id> <x> <y>    finger id (0-4) down at panel pixel (x, y)
#   move <n> ms <id> <x> <y> [<id> <x> <y> ...]
#                         move the listed fingers in straight lines, all at once,
#                         over n ms; the script waits for the end
#   lift <id>|all         finger(s) up
#   tap <x> <y> [<n> ms]  finger 0 down at (x, y) for n ms (30), then up
#   pen <x> <y> | pen up  resistive panel pressed at raw (x, y), or released
#   serial "<text>"       bytes to the console receiver (\r \n \t \\ \" \xHH)
#   save <name>           write the panel as <name>.png (letters, digits, - _ .;
#                         up to 246 characters)
#   stop                  end the run
# Every time (wait, press, move, tap) takes the unit us, ms or s, and n may
# have decimals ("wait 2.5 ms").
)";

// Goes through the same checks as a user's script: frame names must be unique, and the coordinates
// must lie on the board's touch panel. Each save stands between "wait key" and "press KEY1"
// because the press lets the firmware go on to its next picture.
const char* const kDefaultScript1024x600 = R"(# Built-in script of firmware_1024x600.
# At each of the ten key waits of the test sequence: save the panel, press KEY1.
wait key
save 01-red
press KEY1
wait key
save 02-green
press KEY1
wait key
save 03-blue
press KEY1
wait key
save 04-black
press KEY1
wait key
save 05-white
press KEY1
wait key
save 06-grey
press KEY1
wait key
save 07-circles
press KEY1
wait key
save 08-grey-bars
press KEY1
wait key
save 09-checkerboard
press KEY1
wait key
save 10-picture
press KEY1
# The touch-drawing test: five fingers draw at once, each in its own colour,
# then three of them turn.
wait touch-test
wait 50 ms
save 11-touch-test
touch 0 100 150
touch 1 100 300
touch 2 100 450
touch 3 800 100
touch 4 900 500
wait 100 ms
move 300 ms 0 500 150 1 500 300 2 500 450 3 800 400 4 700 200
move 200 ms 0 500 250 1 600 350 2 700 450
lift all
wait 50 ms
save 12-strokes
# Clear the surface with the RST button, then draw again.
tap 1000 10
wait 50 ms
save 13-cleared
touch 0 200 200
touch 1 200 400
move 250 ms 0 700 200 1 700 400
lift all
wait 50 ms
save 14-drawn-again
stop
)";

namespace {

// The 480x272 module's first start: the calibration screens, then the caption.
const char kFirstStart480x272[] = R"(# Built-in script of firmware_480x272, for a first start (erased EEPROM).
# The resistive calibration comes first, on the top-left 320 x 240 of the
# panel: tap the crosses at (20, 20), (300, 20), (20, 220) and (300, 220) with
# the pen. Raw value = 10 x pixel + 200 on both channels: the fit accepts it
# (0.1 pixel per raw step, offset -20). A tap counts once the pen is lifted.
# The controller bring-up takes about 1.1 s of board time before the crosses.
wait 1500 ms
save 00-calibration
pen 400 400
wait 60 ms
pen up
wait 140 ms
pen 3200 400
wait 60 ms
pen up
wait 140 ms
pen 400 2400
wait 60 ms
pen up
wait 140 ms
pen 3200 2400
wait 60 ms
pen up
wait 300 ms
save 00-calibration-ok
# The caption and banner stay up for the 5 s PWM ramp.
wait 3 s
save 00-caption
)";

// A start with a stored calibration: no calibration screens.
const char kStoredCalibration480x272[] = R"(# Built-in script of firmware_480x272 for a start with a stored calibration
# (an EEPROM file of an earlier run): the firmware shows no calibration screens,
# so there are no pen taps and no calibration frames. The caption and banner
# are up for the 5 s PWM ramp after the bring-up (about 1.1 s).
wait 3 s
save 00-caption
)";

// From the first key wait on, both starts run alike.
const char kSequence480x272[] = R"(# At each of the ten key waits of the test sequence: save the panel, press KEY1.
wait key
save 01-red
press KEY1
wait key
save 02-green
press KEY1
wait key
save 03-blue
press KEY1
wait key
save 04-black
press KEY1
wait key
save 05-white
press KEY1
wait key
save 06-grey
press KEY1
wait key
save 07-circles
press KEY1
wait key
save 08-grey-bars
press KEY1
wait key
save 09-checkerboard
press KEY1
wait key
save 10-picture
press KEY1
# The touch-drawing test on the GT9147: two fingers draw at once, one turns.
wait touch-test
wait 50 ms
save 11-touch-test
touch 0 60 60
touch 1 60 200
wait 100 ms
move 300 ms 0 400 60 1 400 200
move 200 ms 0 400 150
lift all
wait 60 ms
save 12-strokes
# Clear the surface with the RST button, then draw again.
tap 460 10 100 ms
wait 60 ms
save 13-cleared
touch 0 100 100
wait 100 ms
move 200 ms 0 300 230
lift all
wait 60 ms
save 14-drawn-again
stop
)";

// Each part ends with a line break, so joining them does not run two steps together. The joined
// text is one script to parse_script: line numbers count through both parts, and a frame name may
// occur once in the whole, which is why the opening parts use 00- names.
const std::string kScript480x272 = std::string(kFirstStart480x272) + kSequence480x272;
const std::string kScript480x272Calibrated = std::string(kStoredCalibration480x272) + kSequence480x272;

}  // namespace

// Points into the string above, which is const and lives until the program ends. Both are set up
// at run time in the order written here, so the strings must stay above the pointers, and static
// initialisers in other source files must not use these pointers, which may still be null then.
const char* const kDefaultScript480x272 = kScript480x272.c_str();
const char* const kDefaultScript480x272Calibrated = kScript480x272Calibrated.c_str();

}  // namespace vb
