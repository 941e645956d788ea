/*
 * Checks the script language in two halves: parsing text into steps, and playing those steps
 * against firmware loops on the simulated board. The parsing tests hand text to the parser and
 * compare either the steps it returns or the line and message of the error it throws. The run
 * tests build an engine from a parsed script, start it, then enter a firmware loop that has no
 * exit of its own, so the stop reason shows whether the script finished, the firmware deadlocked
 * or time ran out. What a script did is read back from strings its hooks record with board times.
 * A replaced global allocator keeps a running byte count, which the last test uses to bound memory
 * growth.
 */
#include "board_fixture.h"
#include "delay.h"
#include "key.h"
#include "usart.h"
#include "vboard/script.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

// Bytes this process holds from operator new, so a test can bound what a step
// allocates.
static std::atomic<long long> g_heap_bytes{0};

// Counts the block's usable size rather than n, because the unsized delete is given no size and
// must subtract exactly what was added here. A request for 0 bytes becomes 1, since operator new
// may not return null while malloc(0) may. The counter is atomic because any thread may allocate.
void* operator new(std::size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  g_heap_bytes += static_cast<long long>(malloc_usable_size(p));
  return p;
}
// The size has to be read before free, as the pointer is invalid afterwards. Null returns early,
// so deleting it leaves the count alone.
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  g_heap_bytes -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}
// Ignores the size passed in and forwards, so both forms subtract the usable size that operator
// new added.
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

TEST(ScriptParse, BadLinesNameTheirLine) {
  struct Case {
    const char* text;
    int line;
    const char* fragment;
  };
  const Case cases[] = {
      {"wait key\nfly away\n", 2, "unknown step 'fly'"},
      {"press KEY9\n", 1, "unknown key 'KEY9'"},
      {"\n\nwait 5 hours\n", 3, "time unit"},
      {"touch 7 10 10\n", 1, "finger 7 is out of range"},
      {"move 100 ms 0 10\n", 1, "'move' takes"},
      {"save ../etc/passwd\n", 1, "frame name"},
      {"save .hidden\n", 1, "must not start with '.'"},
      {"serial \"abc\n", 1, "unterminated string"},
      {"serial \"\\q\"\n", 1, "unknown escape"},
      {"tap 10\n", 1, "'tap' takes"},
      {"wait -3 ms\n", 1, "non-negative"},
      {"wait key\r\nwait 1 ms\r\nfly\r\n", 3, "unknown step 'fly'"},
      {"wait key\rwait 1 ms\rfly\r", 3, "unknown step 'fly'"},
      {"wait key\r\rfly", 3, "unknown step 'fly'"},
      {"\xEF\xBB\xBFwait key\nfly\n", 2, "unknown step 'fly'"},
      {"\xFF\xFEw\0a\0", 1, "UTF-16"},
  };
  for (const Case& c : cases) {
    try {
      vb::parse_script(c.text);
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const vb::ScriptError& e) {
      EXPECT_EQ(e.line, c.line) << c.text;
      EXPECT_NE(e.message.find(c.fragment), std::string::npos) << e.what();
    }
  }
}

// Each time unit of a script with a non-zero value, in every step that takes
// a time: the board cycles at 168 MHz it must give (one microsecond is 168
// cycles).
TEST(ScriptParse, TimeUnitsGiveTheirBoardCycles) {
  // Fractions are scaled before they become whole cycles: 2.5 us is 2.5 * 168 = 420. A "wait
  // until" keeps its point in time in the same field that holds a duration for the other steps, so
  // the reader of a step must look at its op first.
  struct Case {
    const char* text;
    uint64_t cycles;
  };
  const Case cases[] = {
      {"wait 1 us\n", 168},
      {"wait 250 us\n", 42000},
      {"wait 2.5 us\n", 420},
      {"wait 3 ms\n", 504000},
      {"wait 0.5 ms\n", 84000},
      {"wait 2 s\n", 336000000},
      {"wait 0.001 s\n", 168000},
      {"wait until 40 us\n", 6720},
      {"wait until 1.5 s\n", 252000000},
      {"press KEY1 7 us\n", 1176},
      {"press KEY1 5 ms\n", 840000},
      {"tap 1 1 12 us\n", 2016},
      {"tap 1 1 1 s\n", 168000000},
      {"move 100 us 0 5 5\n", 16800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const vb::Script s = vb::parse_script(c.text);
    // Fatal on purpose: indexing steps[0] below needs the list to hold a step.
    ASSERT_EQ(s.steps.size(), 1u);
    EXPECT_EQ(s.steps[0].cycles, c.cycles);
  }
  // The same time in each unit is the same number of cycles.
  EXPECT_EQ(vb::parse_script("wait 1500000 us\n").steps[0].cycles, vb::parse_script("wait 1.5 s\n").steps[0].cycles);
  EXPECT_EQ(vb::parse_script("wait 1500 ms\n").steps[0].cycles, vb::parse_script("wait 1.5 s\n").steps[0].cycles);
}

TEST(ScriptParse, TheBuiltInScriptParsesAndCoversTenKeyWaits) {
  const vb::Script s = vb::parse_script(vb::kDefaultScript1024x600);
  int waits = 0, saves = 0;
  for (const auto& st : s.steps) {
    // Adds the comparison's result, 0 or 1, to count matching steps.
    waits += st.op == vb::ScriptStep::Op::WaitKey;
    saves += st.op == vb::ScriptStep::Op::Save;
  }
  EXPECT_EQ(waits, 10);
  EXPECT_GE(saves, 11);
  EXPECT_EQ(s.steps.back().op, vb::ScriptStep::Op::Stop);
  // LF, CR LF and lone CR line ends and a byte-order mark read alike.
  for (const char* text : {"wait key\n\nsave a\n", "wait key\r\n\r\nsave a\r\n", "wait key\r\rsave a",
                           "\xEF\xBB\xBFwait key\n\r\nsave a\r"}) {
    const vb::Script u = vb::parse_script(text);
    ASSERT_EQ(u.steps.size(), 2u) << text;
    EXPECT_EQ(u.steps[0].op, vb::ScriptStep::Op::WaitKey) << text;
    EXPECT_EQ(u.steps[1].text, "a") << text;
    EXPECT_EQ(u.steps[1].line, 3) << text;
  }
  // The doubled backslashes leave the escapes for the script parser to decode: \x41 becomes 'A',
  // and the text after '#' is dropped.
  const vb::Script t = vb::parse_script("serial \"a\\r\\n\\x41\"  # comment\nwait until 1.5 s\n");
  ASSERT_EQ(t.steps.size(), 2u);
  EXPECT_EQ(t.steps[0].text, "a\r\nA");
  EXPECT_EQ(t.steps[1].cycles, 252000000u);
}

TEST(ScriptParse, NulBytesAndFrameNamesTooLongForAFileAreRefusedWithTheirLine) {
  // Returns the full error text, which starts with "line N: ", so one comparison covers both the
  // line and the message.
  auto refusal = [](const std::string& text) -> std::string {
    try {
      vb::parse_script(text);
    } catch (const vb::ScriptError& e) {
      return e.what();
    }
    return "accepted";
  };
  // The explicit length carries the NUL into the string; a plain literal would end there. The 17
  // bytes stop just short of the final newline. "save a" fills columns 1 to 6, which puts the NUL
  // at column 7.
  EXPECT_EQ(refusal(std::string("wait key\nsave a\0b\n", 17)),
            "line 2: NUL byte (0x00) at column 7: a script is text (a serial string sends one as \\x00)");
  // rfind with start position 0 can match only at the beginning, so this is a prefix test.
  EXPECT_EQ(refusal(std::string("\0", 1)).rfind("line 1: NUL byte", 0), 0u);
  // The frame is <name>.png, written first as <name>.png.part: 246 characters fit a file name.
  const std::string longest(vb::kMaxFrameName, 'f');
  // Ties the limit to the longest name written: 246 + 9 characters of ".png.part" = 255.
  EXPECT_EQ(vb::kMaxFrameName + std::string(".png.part").size(), 255u);
  EXPECT_EQ(refusal("wait key\nsave " + longest + "\n"), "accepted");
  EXPECT_EQ(refusal("wait key\n\nsave " + longest + "g\n"),
            "line 3: frame name of 247 characters is too long for a file (at most 246)");
}

// Steps that could do nothing on the board the script is read for are
// refused with their line: the pen without a resistive panel, fingers off the
// touch panel, and a frame saved twice under one name (on every board).
TEST(ScriptParse, StepsThatCouldDoNothingOnTheBoardAreRefusedWithTheirLine) {
  // b480 leaves the pen setting at its default, which allows pen steps, so pen must be cleared
  // explicitly for the board without a resistive panel.
  vb::ScriptBoard b1024;
  b1024.touch_width = 1024;
  b1024.touch_height = 600;
  b1024.pen = false;
  b1024.name = "firmware_1024x600";
  vb::ScriptBoard b480;
  b480.touch_width = 480;
  b480.touch_height = 272;
  b480.name = "firmware_480x272";
  // With nothing set, neither coordinates nor pen steps are refused; the duplicate frame check
  // still applies.
  const vb::ScriptBoard any;
  struct Case {
    const vb::ScriptBoard* board;
    const char* text;
    int line;  // 0: accepted
    const char* fragment;
  };
  // Valid coordinates end one below the panel size: on the 1024 wide board x 1023 passes and 1024
  // fails. Frame names are compared exactly as written, so "a", "a.png" and "A" are three
  // different frames.
  const Case cases[] = {
      {&b1024, "wait key\npen 400 400\n", 2, "'pen' needs a resistive panel, and firmware_1024x600 has none"},
      {&b1024, "pen up\n", 1, "resistive panel"},
      {&b480, "pen 4095 0\npen up\n", 0, ""},
      {&b1024, "tap 2000 10\n", 1, "(2000, 10) is outside the touch panel of firmware_1024x600 (x 0..1023, y 0..599)"},
      {&b1024, "tap 1023 599\ntouch 4 0 0\n", 0, ""},
      {&b1024, "touch 0 1024 0\n", 1, "outside the touch panel"},
      {&b1024, "touch 0 0 600\n", 1, "outside the touch panel"},
      {&b1024, "touch 0 -1 10\n", 1, "(-1, 10) is outside the touch panel of firmware_1024x600 (x 0..1023, y 0..599)"},
      {&b480, "tap 10 -5\n", 1, "(10, -5) is outside the touch panel of firmware_480x272 (x 0..479, y 0..271)"},
      {&b1024, "move 10 ms 0 10 10 1 10 600\n", 1, "(10, 600) is outside"},
      {&b480, "tap 479 271\n", 0, ""},
      {&b480, "\ntap 480 10\n", 2, "(480, 10) is outside the touch panel of firmware_480x272 (x 0..479, y 0..271)"},
      {&b480, "touch 1 10 272\n", 1, "outside the touch panel"},
      {&any, "tap 65535 65535\npen 1 1\n", 0, ""},
      {&any, "save a\nwait key\nsave b\nsave a\n", 4, "frame 'a' is already saved on line 1"},
      {&b480, "save x.y\nsave x.y\n", 2, "already saved on line 1"},
      {&any, "save a\nsave a.png\nsave A\n", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      vb::parse_script(c.text, *c.board);
      // Reached only when nothing was thrown, so a case that expects a refusal fails here.
      EXPECT_EQ(c.line, 0) << "accepted";
    } catch (const vb::ScriptError& e) {
      EXPECT_EQ(e.line, c.line) << e.what();
      EXPECT_NE(c.line, 0) << e.what();
      EXPECT_NE(e.message.find(c.fragment), std::string::npos) << e.what();
    }
  }
  // Both built-in scripts of each image fit their own board.
  EXPECT_NO_THROW(vb::parse_script(vb::kDefaultScript1024x600, b1024));
  EXPECT_NO_THROW(vb::parse_script(vb::kDefaultScript480x272, b480));
  EXPECT_NO_THROW(vb::parse_script(vb::kDefaultScript480x272Calibrated, b480));
}

// Fixture for the run tests. Its hooks capture this and append to the vectors below, so a test
// that runs several scripts must clear the vectors it checks between them.
class ScriptRunTest : public BoardTest {
 protected:
  std::vector<std::string> saved, progress;
  std::vector<std::string> touches;
  vb::ScriptHooks hooks() {
    vb::ScriptHooks h;
    // 168000 cycles make one millisecond, and the integer division drops the rest, so the few
    // cycles spent before the script starts do not show: 200 ms plus 72 cycles is still "@200".
    h.save = [this](const std::string& n) { saved.push_back(n + "@" + std::to_string(board.now() / 168000)); };
    h.progress = [this](const std::string& m) { progress.push_back(m); };
    h.touch = [this](int id, int x, int y) {
      touches.push_back(std::to_string(id) + ":" + std::to_string(x) + "," + std::to_string(y));
    };
    h.lift = [this](int id) { touches.push_back(std::to_string(id) + ":up"); };
    return h;
  }
  // Prepares the delay and key drivers that the firmware loops rely on. A test that calls
  // board.reset() repeats these two calls itself.
  void SetUp() override {
    BoardTest::SetUp();
    delay_init(168);
    KEY_Init();
  }
};

// A "wait key" step is passed when the firmware starts polling, not when the key goes down. The
// save after it therefore runs while the firmware is still waiting, and the press then releases
// it.
TEST_F(ScriptRunTest, KeyWaitsAreAnsweredInOrderAndFramesSavedBeforeThePress) {
  vb::ScriptEngine engine(board, vb::parse_script("wait key\nsave one\npress KEY1\nwait key\nsave two\npress KEY1\nstop\n"),
                          hooks());
  engine.start();
  vb::StopRun stop;
  ASSERT_TRUE(runs_to_stop(
      [] {
        for (;;) WaitKey();
      },
      &stop));
  EXPECT_EQ(stop.why, vb::StopRun::Why::Done);
  // Each WaitKey pauses 200 ms before polling the key.
  EXPECT_EQ(saved, (std::vector<std::string>{"one@200", "two@600"}));
  EXPECT_EQ(engine.key_waits(), 2);
}

// The second wait moves the script on to "auto-press off" before a press is made for it. It is
// therefore counted, giving 2, but never answered, and with no steps left nothing can change the
// key register being polled.
TEST_F(ScriptRunTest, AScriptThatStopsPressingLeavesTheFirmwareDeadlockedInItsKeyWait) {
  vb::ScriptEngine engine(board, vb::parse_script("auto-press KEY1\nwait key\nwait key\nauto-press off\n"), hooks());
  engine.start();
  vb::StopRun stop;
  ASSERT_TRUE(runs_to_stop(
      [] {
        for (;;) WaitKey();
      },
      &stop));
  EXPECT_EQ(stop.why, vb::StopRun::Why::Deadlock);
  EXPECT_NE(stop.reason.find("GPIOE IDR"), std::string::npos);
  EXPECT_EQ(engine.key_waits(), 2);
  EXPECT_TRUE(engine.in_key_wait());
}

TEST_F(ScriptRunTest, MovesInterpolateEveryFiveMillisecondsForAllFingersAtOnce) {
  vb::ScriptEngine engine(
      board, vb::parse_script("touch 0 0 0\nmove 10 ms 0 10 20 1 100 100\nlift all\nwait 1 ms\nstop\n"), hooks());
  engine.start();
  ASSERT_TRUE(runs_to_stop([] {
    for (;;) delay_ms(1);
  }));
  // A move first sets its starting positions, then one position per finger at each step. Finger 1
  // was not down, so it starts at its target and stays there, while finger 0 goes 0,0 to 5,10 to
  // 10,20. "lift all" then releases both, lowest number first.
  EXPECT_EQ(touches, (std::vector<std::string>{"0:0,0", "0:0,0", "1:100,100", "0:5,10", "1:100,100", "0:10,20",
                                               "1:100,100", "0:up", "1:up"}));
}

// The interrupt grouping and the UART are set up before the engine starts, so the receiver is
// ready for the script's first step. The 5 ms wait gives the four bytes time to arrive before the
// stop ends the run: at 115200 baud and ten bits a byte they take about 0.35 ms.
TEST_F(ScriptRunTest, SerialBytesReachTheLineReceiver) {
  NVIC_PriorityGroupConfig(NVIC_PriorityGroup_2);
  uart_init(115200);
  vb::ScriptEngine engine(board, vb::parse_script("serial \"hi\\r\\n\"\nwait 5 ms\nstop\n"), hooks());
  engine.start();
  ASSERT_TRUE(runs_to_stop([] {
    for (;;) delay_ms(1);
  }));
  EXPECT_EQ(USART_RX_STA, 0xC002);
  EXPECT_EQ(USART_RX_BUF[0], 'h');
  EXPECT_EQ(USART_RX_BUF[1], 'i');
}


TEST_F(ScriptRunTest, MovePositionsAndTimesForLengthsOffTheFiveMillisecondGrid) {
  // "<cycle> <finger>:<x>,<y>" for every position a move sets; the script starts at cycle 72.
  std::vector<std::string> at;
  vb::ScriptHooks h = hooks();
  h.touch = [&](int id, int x, int y) {
    at.push_back(std::to_string(board.now()) + " " + std::to_string(id) + ":" + std::to_string(x) + "," +
                 std::to_string(y));
  };
  vb::ScriptEngine engine(board,
                          vb::parse_script("wait 1 ms\ntouch 0 0 0\nmove 12 ms 0 7 3\nmove 3 ms 0 0 0 1 9 9\n"
                                           "move 0 ms 0 4 4\nmove 23 ms 2 1000 600 0 1000 0\nwait 1 ms\nstop\n"),
                          h);
  engine.start();
  ASSERT_TRUE(runs_to_stop([] {
    for (;;) delay_ms(1);
  }));
  // Positions divide the distance by the number of steps, not by elapsed time, and the last step
  // absorbs the remainder. 12 ms gives two steps, at 5 and 12 ms, so the first is half way:
  // 3.5,1.5 rounds to 4,2. 23 ms gives four steps, so x goes from 4 to 1000 in steps of 249: 253,
  // 502, 751, 1000. Fingers are reported in the order the move lists them.
  EXPECT_EQ(at, (std::vector<std::string>{
                    "168072 0:0,0",                                                      // touch
                    "168072 0:0,0", "1008072 0:4,2", "2184072 0:7,3",                    // 12 ms: 5, 12
                    "2184072 0:7,3", "2184072 1:9,9", "2688072 0:0,0", "2688072 1:9,9",  // 3 ms: one step
                    "2688072 0:0,0", "2688072 0:4,4",                                    // 0 ms: at once
                    "2688072 2:1000,600", "2688072 0:4,4",                               // 23 ms: 5 10 15 23
                    "3528072 2:1000,600", "3528072 0:253,3", "4368072 2:1000,600", "4368072 0:502,2",
                    "5208072 2:1000,600", "5208072 0:751,1", "6552072 2:1000,600", "6552072 0:1000,0"}));
}

// Covers waits of zero length and "wait until" times already past, such as 100 ms reached at 200
// ms. The save must carry the time of the step before it, which shows that no board time was
// spent.
TEST_F(ScriptRunTest, AWaitThatEndsAtOnceGoesOnToTheNextStep) {
  struct Case {
    const char* script;
    std::vector<std::string> saved;
  };
  const Case cases[] = {
      {"wait 0 ms\nsave a\nstop\n", {"a@0"}},
      {"tap 10 10 0 ms\nsave a\nstop\n", {"a@0"}},
      {"move 0 ms 0 5 5\nsave a\nstop\n", {"a@0"}},
      {"wait until 0 s\nsave a\nstop\n", {"a@0"}},
      {"wait key\nwait 0 ms\nsave one\npress KEY1\nwait key\nsave two\nstop\n", {"one@200", "two@600"}},
      {"wait key\ntap 1 1 0 us\nsave one\nstop\n", {"one@200"}},
      {"wait key\nmove 0 s 0 1 1\nsave one\nstop\n", {"one@200"}},
      {"wait key\nwait until 100 ms\nsave one\nstop\n", {"one@200"}},
  };
  for (const Case& c : cases) {
    // Restarts the clock, so the expected times count from 0 in each case. The limit and the
    // driver setup are applied again after the reset.
    board.reset();
    board.set_time_limit(vb::ms_to_cycles(5000));
    delay_init(168);
    KEY_Init();
    saved.clear();
    vb::ScriptEngine engine(board, vb::parse_script(c.script), hooks());
    vb::StopRun stop;
    // A script that never waits stops the run inside start().
    ASSERT_TRUE(runs_to_stop(
        [&] {
          engine.start();
          for (;;) WaitKey();
        },
        &stop))
        << c.script;
    EXPECT_EQ(stop.why, vb::StopRun::Why::Done) << c.script << stop.reason;
    EXPECT_EQ(saved, c.saved) << c.script;
  }
}

// In all three scripts the second "wait key" is never met, because the firmware is still in its
// first wait. The run has to end as a deadlock with a single wait counted and a single progress
// message.
TEST_F(ScriptRunTest, AKeyWaitIsTheFirmwaresWaitForItsKeyCountedOncePerWait) {
  // WaitKey waits for KEY1. Pressing other keys neither answers that wait nor
  // makes a new one, however long the firmware waits.
  for (const char* script : {"auto-press KEY2\nwait key\nsave one\nwait 3 s\nwait key\nsave two\nstop\n",
                             "wait key\nsave one\npress KEY2\nwait key\nsave two\nstop\n",
                             "wait key\nsave one\nhold KEY0\nwait 1 s\nhold WK_UP\nwait key\nsave two\nstop\n"}) {
    board.reset();
    // Far longer than the scripts need, so that the deadlock ends the run and not the time limit.
    board.set_time_limit(vb::ms_to_cycles(600000));
    delay_init(168);
    KEY_Init();
    saved.clear();
    progress.clear();
    vb::ScriptEngine engine(board, vb::parse_script(script), hooks());
    engine.start();
    vb::StopRun stop;
    ASSERT_TRUE(runs_to_stop(
        [] {
          for (;;) WaitKey();
        },
        &stop))
        << script;
    EXPECT_EQ(stop.why, vb::StopRun::Why::Deadlock) << script << stop.reason;
    EXPECT_EQ(saved, (std::vector<std::string>{"one@200"})) << script;
    EXPECT_EQ(engine.key_waits(), 1) << script;
    EXPECT_EQ(progress, (std::vector<std::string>{"key wait 1"})) << script;
    EXPECT_TRUE(engine.in_key_wait()) << script;
    EXPECT_EQ(engine.waited_key(), "KEY1") << script;
  }
}

TEST_F(ScriptRunTest, AutoPressAnswersOnlyWaitsForItsKey) {
  // A loop on a key's bit-band word waits for that key (WK_UP is active high).
  struct Case {
    void (*firmware)();
    const char* key;
  };
  // The loops differ in polarity: KEY0 reads 1 until pressed, so its loop spins while the bit is
  // set, whereas WK_UP reads 0 until pressed. The lambdas capture nothing, which lets them convert
  // to plain function pointers.
  const Case cases[] = {
      {[] {
         for (;;) {
           delay_ms(200);
           while (PEin(4)) {
           }
         }
       },
       "KEY0"},
      {[] {
         for (;;) {
           delay_ms(200);
           while (!PAin(0)) {
           }
         }
       },
       "WK_UP"},
      {[] {
         for (;;) WaitKey();
       },
       "KEY1"},
  };
  for (const Case& c : cases) {
    for (const char* other : {"KEY0", "KEY1", "WK_UP"}) {
      board.reset();
      board.set_time_limit(vb::ms_to_cycles(600000));
      delay_init(168);
      KEY_Init();
      // The third wait leads straight to stop, so finishing takes two answered presses and a third
      // wait merely begun.
      const std::string script = std::string("auto-press ") + other + "\nwait key\nwait key\nwait key\nstop\n";
      vb::ScriptEngine engine(board, vb::parse_script(script), hooks());
      engine.start();
      vb::StopRun stop;
      ASSERT_TRUE(runs_to_stop(c.firmware, &stop));
      // Building a std::string makes this compare the characters rather than two pointers.
      if (std::string(other) == c.key) {
        EXPECT_EQ(stop.why, vb::StopRun::Why::Done) << c.key << " " << stop.reason;
        EXPECT_EQ(engine.key_waits(), 3) << c.key;
      } else {
        EXPECT_EQ(stop.why, vb::StopRun::Why::Deadlock) << c.key << " auto-press " << other;
        EXPECT_EQ(engine.key_waits(), 1) << c.key << " auto-press " << other;
        EXPECT_EQ(engine.waited_key(), c.key);
      }
    }
  }
}

TEST_F(ScriptRunTest, AMoveHoldsOnePositionAtATimeHoweverLongItLasts) {
  int positions = 0;
  int last_x = -1, last_y = -1;
  // Uses its own hook that keeps just numbers, because the fixture's hooks store a string per
  // position and would themselves add to the heap count.
  vb::ScriptHooks h;
  h.touch = [&](int, int x, int y) {
    ++positions;
    last_x = x;
    last_y = y;
  };
  // 1000 s is 200,000 positions; the run is cut after 1 s of it.
  vb::ScriptEngine engine(board, vb::parse_script("touch 0 0 0\nmove 1000 s 0 1000 500\nstop\n"), h);
  // The extra 100 cycles let the position due at exactly 1 s into the move happen: the script
  // starts at cycle 72, so it falls on 168000072, inside the limit of 168000100.
  board.set_time_limit(vb::ms_to_cycles(1000) + 100);
  // Taken after the engine is built, so the parsed script is not counted, only what starting and
  // running it adds.
  const long long before = g_heap_bytes;
  engine.start();
  // Starting the move must not lay out its positions in advance: 200,000 of them would far exceed
  // 2048 bytes. The same bound is checked again after the run to catch growth step by step.
  EXPECT_LT(g_heap_bytes - before, 2048);
  vb::StopRun stop;
  ASSERT_TRUE(runs_to_stop(
      [] {
        for (;;) delay_ms(1);
      },
      &stop));
  EXPECT_EQ(stop.why, vb::StopRun::Why::TimeLimit);
  EXPECT_LT(g_heap_bytes - before, 2048);
  // The touch, the move's start, then one position every 5 ms: 1/1000 of the way at 1 s.
  EXPECT_EQ(positions, 2 + 200);
  // After 200 of 200,000 steps x is 1000 * 200 / 200000 = 1, and y is half of that before
  // rounding.
  EXPECT_EQ(last_x, 1);
  EXPECT_EQ(last_y, 1);  // 0.5 rounds away from 0
}
