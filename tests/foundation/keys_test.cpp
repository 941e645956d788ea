#include "board_fixture.h"
#include "delay.h"
#include "key.h"
#include "led.h"

class KeysTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    delay_init(168);
    LED_Init();
    KEY_Init();
  }
};

TEST_F(KeysTest, InitLeavesLedsOffAndKeysPulled) {
  EXPECT_FALSE(board.led(0));
  EXPECT_FALSE(board.led(1));
  // The LED is off while PF9 is high, so writing 0 to LED0 lights it.
  EXPECT_EQ(board.level(vb::Port::F, 9), 1);
  for (int pin : {2, 3, 4}) {
    EXPECT_EQ(board.mode(vb::Port::E, pin), 0);
    EXPECT_EQ(board.level(vb::Port::E, pin), 1);
  }
  EXPECT_EQ(board.pull(vb::Port::A, 0), 2);
  EXPECT_EQ(board.level(vb::Port::A, 0), 0);
  LED0 = 0;
  EXPECT_TRUE(board.led(0));
  LED0 = !LED0;
  EXPECT_FALSE(board.led(0));
}

TEST_F(KeysTest, WaitKeyWithKey1HeldReturnsAfterItsTwoPauses) {
  board.set_key("KEY1", true);
  const uint64_t t0 = board.now();
  WaitKey();
  WaitKey();
  // Two calls in 0.8 s make 0.4 s a call when the key is already down.
  EXPECT_NEAR(vb::cycles_to_s(board.now() - t0), 0.8, 0.001);
}

TEST_F(KeysTest, WaitKeyWaitsForThePressOnly) {
  board.schedule(board.now() + vb::ms_to_cycles(1000), [this] { board.set_key("KEY1", true); });
  // The press lasts 1 ms, yet the call ends at 1.2 s: 0.2 s follow the press, and the release
  // plays no part.
  board.schedule(board.now() + vb::ms_to_cycles(1001), [this] { board.set_key("KEY1", false); });
  const uint64_t t0 = board.now();
  WaitKey();
  EXPECT_NEAR(vb::cycles_to_s(board.now() - t0), 1.2, 0.001);
}

TEST_F(KeysTest, WaitKeyWithNoPressEverEndsTheRunNamingThePin) {
  vb::StopRun stop;
  ASSERT_TRUE(runs_to_stop([] { WaitKey(); }, &stop));
  EXPECT_EQ(stop.why, vb::StopRun::Why::Deadlock);
  EXPECT_NE(stop.reason.find("GPIOE IDR"), std::string::npos) << stop.reason;
}

TEST_F(KeysTest, KeyScanReportsInPriorityOrderOnceUnlessRepeating) {
  struct Case {
    std::vector<const char*> down;
    u8 expected;
  };
  // Each row drops the winner of the row above, so the next key in priority becomes visible.
  const Case cases[] = {
      {{"KEY0", "KEY1", "KEY2", "WK_UP"}, KEY0_PRES},
      {{"KEY1", "KEY2", "WK_UP"}, KEY1_PRES},
      {{"KEY2", "WK_UP"}, KEY2_PRES},
      {{"WK_UP"}, WKUP_PRES},
      {{}, 0},
  };
  for (const Case& c : cases) {
    for (const char* k : {"KEY0", "KEY1", "KEY2", "WK_UP"}) board.set_key(k, false);
    EXPECT_EQ(KEY_Scan(0), 0);  // releases the latch
    for (const char* k : c.down) board.set_key(k, true);
    EXPECT_EQ(KEY_Scan(0), c.expected);
    EXPECT_EQ(KEY_Scan(0), 0);  // once only while held
    if (c.expected != 0) {
      const uint64_t t0 = board.now();
      EXPECT_EQ(KEY_Scan(1), c.expected);  // mode 1: at every call, each with a 10 ms pause
      EXPECT_NEAR(vb::cycles_to_s(board.now() - t0), 0.010, 0.0001);
    }
  }
}

TEST_F(KeysTest, ScanKeyReportsKey1FirstAndWaitsForBothReleased) {
  board.set_key("KEY1", true);
  board.set_key("KEY2", true);
  EXPECT_EQ(Scan_Key(), 2);
  EXPECT_EQ(Scan_Key(), 0);
  board.set_key("KEY1", false);
  EXPECT_EQ(Scan_Key(), 0);  // KEY2 still down
  board.set_key("KEY2", false);
  // This scan sees both keys up and re-arms the latch; without it the next KEY2 press would go
  // unreported.
  EXPECT_EQ(Scan_Key(), 0);
  board.set_key("KEY2", true);
  EXPECT_EQ(Scan_Key(), 3);
  EXPECT_EQ(Scan_Key_delay(0), 0);
}

TEST_F(KeysTest, ScanFunctionKeyClassifiesShortAndLongPresses) {
  struct Case {
    const char* key;
    double hold_ms;
    unsigned char expected;
  };
  const Case cases[] = {{"KEY1", 100, 1}, {"KEY1", 800, 3}, {"KEY2", 100, 2}, {"KEY2", 800, 3}};
  for (const Case& c : cases) {
    // Scan_FunctionKey blocks, so press and release are queued beforehand and happen while it
    // runs.
    const uint64_t t = board.now() + vb::ms_to_cycles(3);
    const std::string key = c.key;
    board.schedule(t, [this, key] { board.set_key(key, true); });
    board.schedule(t + vb::ms_to_cycles(c.hold_ms), [this, key] { board.set_key(key, false); });
    EXPECT_EQ(Scan_FunctionKey(), c.expected) << c.key << " " << c.hold_ms;
    delay_ms(20);  // let the latch see both keys up
    Scan_Key();
  }
}

// The count of Scan_FunctionKey is one per 1 ms round in which the key still
// reads down: the key is let go during the delay_ms(1) that starts round
// `counts` + 1 after the press was seen (the 10 ms debounce pause).
TEST_F(KeysTest, ScanFunctionKeyCountsOfFiveHundredOrMoreAreLong) {
  struct Case {
    const char* key;
    int counts;
    unsigned char expected;
  };
  const Case cases[] = {{"KEY1", 1, 1}, {"KEY1", 499, 1}, {"KEY1", 500, 3},
                        {"KEY2", 499, 2}, {"KEY2", 500, 3}};
  for (const Case& c : cases) {
    const std::string key = c.key;
    int rounds = -1;  // 1 ms rounds since the debounce pause
    board.set_countdown_listener([&](uint32_t reload) {
      if (reload == 10u * 21000u) rounds = 0;
      else if (reload == 21000u && rounds >= 0 && ++rounds == c.counts) board.set_key(key, false);
    });
    board.set_key(key, true);
    EXPECT_EQ(Scan_FunctionKey(), c.expected) << c.key << " " << c.counts;
    EXPECT_EQ(rounds, c.counts) << "the key was let go after the last counted round";
    board.set_countdown_listener(nullptr);
    EXPECT_EQ(Scan_Key(), 0);  // both keys up: the latch lets go
  }
}

TEST_F(KeysTest, ScanKeyDelayReturnsOneForKey1OrKey2WithinItsRounds) {
  struct Case {
    const char* key;  // nullptr: no key
    double press_ms;
    unsigned int t;
    unsigned char expected;
    double returns_ms;  // after the call
  };
  const Case cases[] = {
      {"KEY1", 0, 50, 1, 11},  // seen in the first round, then the 10 ms pause
      {"KEY2", 0, 50, 1, 11},
      {"KEY2", 20.5, 50, 1, 31},
      {"KEY0", 0, 50, 0, 50},  // keys Scan_Key does not watch
      {"WK_UP", 0, 50, 0, 50},
      {nullptr, 0, 50, 0, 50},
      {"KEY1", 60.5, 50, 0, 50},  // too late
      {"KEY1", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const std::string label = std::string(c.key ? c.key : "none") + " at " + std::to_string(c.press_ms);
    const uint64_t t0 = board.now();
    if (c.key) {
      const std::string key = c.key;
      board.schedule(t0 + vb::ms_to_cycles(c.press_ms), [this, key] { board.set_key(key, true); });
    }
    EXPECT_EQ(Scan_Key_delay(c.t), c.expected) << label;
    EXPECT_NEAR(vb::cycles_to_s(board.now() - t0) * 1000.0, c.returns_ms, 0.3) << label;
    delay_ms(100);  // past every press of the row
    for (const char* k : {"KEY0", "KEY1", "KEY2", "WK_UP"}) board.set_key(k, false);
    Scan_Key();  // the latch lets go
  }
}

TEST_F(KeysTest, WaitKeyBLWaitsForKey2AloneAndForItsPressOnly) {
  // The other keys held all along do not end it.
  for (const char* k : {"KEY0", "KEY1", "WK_UP"}) board.set_key(k, true);
  board.schedule(board.now() + vb::ms_to_cycles(1000), [this] { board.set_key("KEY2", true); });
  board.schedule(board.now() + vb::ms_to_cycles(1001), [this] { board.set_key("KEY2", false); });
  const uint64_t t0 = board.now();
  WaitKeyBL();
  EXPECT_NEAR(vb::cycles_to_s(board.now() - t0), 1.2, 0.001);
  // With KEY2 held it returns after its two pauses.
  board.set_key("KEY2", true);
  const uint64_t t1 = board.now();
  WaitKeyBL();
  EXPECT_NEAR(vb::cycles_to_s(board.now() - t1), 0.4, 0.001);
}

TEST_F(KeysTest, WaitingKeyReturnsOnANewPressOfKey1OrKey2) {
  struct Step {
    double at_ms;
    const char* key;
    bool down;
  };
  struct Case {
    const char* name;
    bool key1_down_at_call;
    bool key1_reported_before;  // Scan_Key's latch at 0
    std::vector<Step> steps;
    double returns_ms;  // the press it ends on, plus the 10 ms pause
  };
  const Case cases[] = {
      {"KEY1", false, false, {{50, "KEY1", true}}, 60},
      {"KEY2 after KEY0 and WK_UP", false, false, {{5, "KEY0", true}, {5, "WK_UP", true}, {50, "KEY2", true}}, 60},
      {"KEY1 down at the call", true, false, {}, 10},
      {"KEY1 reported before, let go and pressed again", true, true, {{30, "KEY1", false}, {80, "KEY1", true}}, 90},
  };
  for (const Case& c : cases) {
    for (const char* k : {"KEY0", "KEY1", "KEY2", "WK_UP"}) board.set_key(k, false);
    Scan_Key();
    board.set_key("KEY1", c.key1_down_at_call);
    if (c.key1_reported_before) {
      ASSERT_EQ(Scan_Key(), 2);
    }
    const uint64_t t0 = board.now();
    for (const Step& s : c.steps) {
      const std::string key = s.key;
      const bool down = s.down;
      board.schedule(t0 + vb::ms_to_cycles(s.at_ms), [this, key, down] { board.set_key(key, down); });
    }
    Waiting_Key();
    EXPECT_NEAR(vb::cycles_to_s(board.now() - t0) * 1000.0, c.returns_ms, 0.1) << c.name;
    delay_ms(100);
  }
}

// After a report the latch lets go only once KEY0, KEY1 and KEY2 read 1 and
// WK_UP reads 0: any one key still down holds it, even another than the one
// reported.
TEST_F(KeysTest, KeyScanReportsAgainOnlyAfterEveryKeyIsUp) {
  struct Case {
    const char* first;
    u8 first_code;
    const char* then_held;
    u8 then_code;
  };
  const Case cases[] = {
      {"KEY1", KEY1_PRES, "KEY0", KEY0_PRES},
      {"KEY0", KEY0_PRES, "KEY1", KEY1_PRES},
      {"KEY0", KEY0_PRES, "KEY2", KEY2_PRES},
      {"KEY0", KEY0_PRES, "WK_UP", WKUP_PRES},
  };
  for (const Case& c : cases) {
    const std::string row = std::string(c.first) + " then " + c.then_held;
    for (const char* k : {"KEY0", "KEY1", "KEY2", "WK_UP"}) board.set_key(k, false);
    EXPECT_EQ(KEY_Scan(0), 0) << row;
    board.set_key(c.first, true);
    EXPECT_EQ(KEY_Scan(0), c.first_code) << row;
    board.set_key(c.first, false);
    board.set_key(c.then_held, true);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(KEY_Scan(0), 0) << row << ", call " << i;
    board.set_key(c.then_held, false);
    EXPECT_EQ(KEY_Scan(0), 0) << row;  // all up: the latch lets go
    board.set_key(c.then_held, true);
    EXPECT_EQ(KEY_Scan(0), c.then_code) << row;
  }
}
