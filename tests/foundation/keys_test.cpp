/*
 * Drives the key and LED drivers on a simulated board whose clock advances only as the code under
 * test runs, so pauses can be measured exactly. A test sets key levels at once or schedules them
 * for later, calls a scan or wait routine, and compares the returned code and the elapsed
 * simulated time. The scan routines keep a latch between calls, so the order of presses, releases
 * and scans matters. The fixture initialises the delay, LED and key drivers before each test body.
 */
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
