#include "board_fixture.h"
#include "delay.h"
#include "key.h"
#include "usart.h"
#include "vboard/script.h"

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
  };
  for (const Case& c : cases) {
    try {
      vb::parse_script(c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const vb::ScriptError& e) {
      EXPECT_EQ(e.line, c.line) << c.text;
      EXPECT_NE(e.message.find(c.fragment), std::string::npos) << e.what();
    }
  }
}

TEST(ScriptParse, TheBuiltInScriptParsesAndCoversTenKeyWaits) {
  const vb::Script s = vb::parse_script(vb::kDefaultScript1024x600);
  int waits = 0, saves = 0;
  for (const auto& st : s.steps) {
    waits += st.op == vb::ScriptStep::Op::WaitKey;
    saves += st.op == vb::ScriptStep::Op::Save;
  }
  EXPECT_EQ(waits, 10);
  EXPECT_GE(saves, 11);
  EXPECT_EQ(s.steps.back().op, vb::ScriptStep::Op::Stop);
  const vb::Script t = vb::parse_script("serial \"a\\r\\n\\x41\"  # comment\nwait until 1.5 s\n");
  ASSERT_EQ(t.steps.size(), 2u);
  EXPECT_EQ(t.steps[0].text, "a\r\nA");
  EXPECT_EQ(t.steps[1].cycles, 252000000u);
}

class ScriptRunTest : public BoardTest {
 protected:
  std::vector<std::string> saved, progress;
  std::vector<std::string> touches;
  vb::ScriptHooks hooks() {
    vb::ScriptHooks h;
    h.save = [this](const std::string& n) { saved.push_back(n + "@" + std::to_string(board.now() / 168000)); };
    h.progress = [this](const std::string& m) { progress.push_back(m); };
    h.touch = [this](int id, int x, int y) {
      touches.push_back(std::to_string(id) + ":" + std::to_string(x) + "," + std::to_string(y));
    };
    h.lift = [this](int id) { touches.push_back(std::to_string(id) + ":up"); };
    return h;
  }
  void SetUp() override {
    BoardTest::SetUp();
    delay_init(168);
    KEY_Init();
  }
};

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
  EXPECT_EQ(touches, (std::vector<std::string>{"0:0,0", "0:0,0", "1:100,100", "0:5,10", "1:100,100", "0:10,20",
                                               "1:100,100", "0:up", "1:up"}));
}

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
