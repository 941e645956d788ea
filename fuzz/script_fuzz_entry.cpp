/*
 * Parses the input as a script and checks that the outcome keeps the parser's rules: valid steps
 * on rising lines, or an error that names a line and gives a message. If the text holds carriage
 * returns, it is parsed again with plain LF line ends and must give the same steps or the same
 * error. The line count and the LF conversion here have to agree on what ends a line, because step
 * and error line numbers are compared. Any breach aborts.
 */
#include "script_fuzz_entry.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "vboard/script.h"

namespace script_fuzz {

namespace {

[[noreturn]] void fail(const char* what, int line) {
  std::fprintf(stderr, "script_fuzz: %s (line %d)\n", what, line);
  std::abort();
}

void check(bool ok, const char* what, int line) {
  if (!ok) fail(what, line);
}

// ok tells which half counts: script after a successful parse, error otherwise.
struct Result {
  bool ok = false;
  vb::Script script;
  vb::ScriptError error{0, ""};
};

// Catches ScriptError only; any other exception passes through to the caller.
Result parse(const std::string& text) {
  Result r;
  try {
    r.script = vb::parse_script(text);
    r.ok = true;
  } catch (const vb::ScriptError& e) {
    r.error = e;
  }
  return r;
}

// Lines as an editor counts them: LF, CR LF and a lone CR each end one.
int count_lines(const std::string& text) {
  int n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // The CR of a CR LF pair is skipped and its LF counted, so "a\r\nb\rc" has two line ends and,
    // with the unfinished last line, three lines. Empty text has none.
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) ++n;
  }
  if (!text.empty() && text.back() != '\n' && text.back() != '\r') ++n;
  return n;
}

std::string with_lf_line_ends(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      // Skips the LF of a pair, which would otherwise add a line and shift the numbers after it.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool valid_key(const std::string& k) { return k == "KEY0" || k == "KEY1" || k == "KEY2" || k == "WK_UP"; }

// Board time counts 168,000,000 cycles a second, so the limit is 1.68 x 10^15, which needs 64-bit
// factors.
constexpr uint64_t kMaxCycles = 10000000ull * 168000000ull;  // 10,000,000 s

// Size checks come before any indexing; as check does not return on failure, the element accesses
// after it stay in bounds.
void check_step(const vb::ScriptStep& s) {
  using Op = vb::ScriptStep::Op;
  const int l = s.line;
  check(s.cycles <= kMaxCycles, "time beyond 10,000,000 s", l);
  auto coord = [&](int v) { check(v >= 0 && v <= 65535, "coordinate out of range", l); };
  auto finger = [&](int v) { check(v >= 0 && v <= 4, "finger out of range", l); };
  switch (s.op) {
    case Op::Press:
    case Op::Hold:
    case Op::Release: check(valid_key(s.text), "bad key name", l); break;
    case Op::AutoPress: check(s.text.empty() || valid_key(s.text), "bad auto-press key", l); break;
    case Op::Touch:
      check(s.ints.size() == 3, "touch takes three numbers", l);
      finger(s.ints[0]);
      coord(s.ints[1]);
      coord(s.ints[2]);
      break;
    case Op::Move:
      // The test for empty is needed on its own, since 0 % 3 is also 0.
      check(!s.ints.empty() && s.ints.size() % 3 == 0, "move takes triples", l);
      for (size_t i = 0; i < s.ints.size(); i += 3) {
        finger(s.ints[i]);
        coord(s.ints[i + 1]);
        coord(s.ints[i + 2]);
      }
      break;
    case Op::Lift:
      // -1 stands for all fingers.
      check(s.ints.size() == 1 && s.ints[0] >= -1 && s.ints[0] <= 4, "lift takes a finger or all", l);
      break;
    case Op::Tap:
      check(s.ints.size() == 2, "tap takes two coordinates", l);
      coord(s.ints[0]);
      coord(s.ints[1]);
      break;
    case Op::Pen:
      // No values means pen up, and the loop below then has nothing to check.
      check(s.ints.empty() || s.ints.size() == 2, "pen takes two values or up", l);
      for (int v : s.ints) check(v >= 0 && v <= 4095, "raw pen value out of range", l);
      break;
    case Op::Save:
      // Emptiness is tested before the first character is read. Refusing a leading dot also rules
      // out "." and "..".
      check(!s.text.empty() && s.text.size() <= vb::kMaxFrameName && s.text[0] != '.', "bad frame name", l);
      for (char c : s.text) {
        // With these characters alone a name can hold no path separator.
        const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
                           c == '_' || c == '.';
        check(plain, "frame name with a character a file name must not have", l);
      }
      break;
    default: break;
  }
}

bool same_steps(const vb::Script& a, const vb::Script& b) {
  if (a.steps.size() != b.steps.size()) return false;
  for (size_t i = 0; i < a.steps.size(); ++i) {
    const vb::ScriptStep &x = a.steps[i], &y = b.steps[i];
    // Line numbers are compared too, so a parser that counted CR LF as two lines would be caught
    // here.
    if (x.op != y.op || x.line != y.line || x.text != y.text || x.cycles != y.cycles || x.ints != y.ints) return false;
  }
  return true;
}

}  // namespace

void run_one(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const Result r = parse(text);
  const int lines = count_lines(text);
  if (r.ok) {
    int last = 0;
    for (const vb::ScriptStep& s : r.script.steps) {
      check(s.line > last && s.line <= lines, "step line numbers not rising inside the text", s.line);
      last = s.line;
      check_step(s);
    }
  } else {
    check(r.error.line >= 1 && r.error.line <= (lines > 0 ? lines : 1), "error names no line of the text", r.error.line);
    check(!r.error.message.empty(), "error without a message", r.error.line);
  }
  const std::string lf = with_lf_line_ends(text);
  // Text without a CR is unchanged, so a second parse would compare nothing new.
  if (lf == text) return;
  const Result r2 = parse(lf);
  check(r2.ok == r.ok, "LF line ends change whether the script parses", r.ok ? 0 : r.error.line);
  if (r.ok) {
    check(same_steps(r.script, r2.script), "LF line ends change the steps", 0);
  } else {
    check(r2.error.line == r.error.line && r2.error.message == r.error.message, "LF line ends change the error",
          r.error.line);
  }
}

}  // namespace script_fuzz
