// The touch-drawing test's loop (ctp_test) in the test process: the touch
// record is filled pass by pass from a table instead of by the touch
// controller, and what each pass draws is decoded from the host bus.
#include <cstdio>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "ctp_test.h"
#include "delay.h"
#include "draw_log.h"
#include "led.h"

namespace {

struct Point {
  int t;  // index in the touch record
  u16 x, y;
};
using Pass = std::vector<Point>;

}  // namespace

class CtpLoopTest : public BoardTest {
 protected:
  DrawRecorder screen;
  std::vector<Pass> passes;
  // Per scan: where the pass's drawing starts in screen.ops, and LED0 as the
  // passes before it left it.
  std::vector<size_t> pass_start;
  std::vector<bool> led0_at_scan;

  static CtpLoopTest* current;

  // tp_dev.scan: the next pass of the table; past its end the run stops.
  static u8 scan_from_table(u8) {
    CtpLoopTest& f = *current;
    const size_t n = f.pass_start.size();
    f.pass_start.push_back(f.screen.ops.size());
    f.led0_at_scan.push_back(f.board.led(0));
    if (n == f.passes.size()) f.board.stop(vb::StopRun::Why::Done, "end of the table");
    tp_dev.sta = 0;
    for (const Point& p : f.passes[n]) {
      tp_dev.sta |= static_cast<u8>(1u << p.t);
      tp_dev.x[p.t] = p.x;
      tp_dev.y[p.t] = p.y;
    }
    return 0;
  }

  void SetUp() override {
    BoardTest::SetUp();
    delay_init(168);
    LED_Init();
    board.attach_bus(&screen);
    current = this;
    tp_dev.scan = scan_from_table;
  }

  // Runs ctp_test through the table; the ops of each pass as text.
  std::vector<std::vector<std::string>> run(const std::vector<Pass>& table) {
    passes = table;
    pass_start.clear();
    led0_at_scan.clear();
    vb::StopRun stop;
    EXPECT_TRUE(runs_to_stop([] { ctp_test(); }, &stop));
    EXPECT_EQ(stop.why, vb::StopRun::Why::Done) << stop.reason;
    std::vector<std::vector<std::string>> out;
    for (size_t p = 0; p + 1 < pass_start.size(); ++p) {
      std::vector<std::string> ops;
      for (size_t i = pass_start[p]; i < pass_start[p + 1]; ++i) ops.push_back(screen.ops[i].str());
      out.push_back(ops);
    }
    screen.clear();
    return out;
  }
};

CtpLoopTest* CtpLoopTest::current = nullptr;

namespace {

std::string disc(int x, int y, unsigned colour = 0xF800) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "disc %d,%d r1 %04X", x, y, colour);
  return buf;
}

const std::vector<std::string> kClear = {"fill 0,0-1024,600 FFFF", "text 984,0 F800/FFFF \"RST\""};

}  // namespace

TEST_F(CtpLoopTest, PositionsOutsideThePanelOrOnItsZeroEdgesDrawNothingAndLeaveTheTrack) {
  // Point 0 at (500, 300), then at the row's position, then at (510, 300).
  struct Case {
    u16 x, y;
    bool drawn;
  };
  const Case cases[] = {
      {0, 300, false}, {500, 0, false}, {1024, 300, false}, {500, 600, false}, {0xFFFF, 300, false},
      {500, 0xFFFF, false}, {1, 300, true}, {500, 1, true}, {1023, 300, true}, {500, 599, true},
  };
  for (const Case& c : cases) {
    const std::string row = std::to_string(c.x) + "," + std::to_string(c.y);
    const auto ops = run({{{0, 500, 300}}, {{0, c.x, c.y}}, {{0, 510, 300}}});
    ASSERT_EQ(ops.size(), 3u) << row;
    EXPECT_EQ(ops[0], (std::vector<std::string>{disc(500, 300), disc(500, 300)})) << row;
    if (c.drawn) {
      ASSERT_FALSE(ops[1].empty()) << row;
      EXPECT_EQ(ops[1].front(), disc(500, 300)) << row;
      EXPECT_EQ(ops[1].back(), disc(c.x, c.y)) << row;
      ASSERT_FALSE(ops[2].empty()) << row;
      EXPECT_EQ(ops[2].front(), disc(c.x, c.y)) << row << ": the track moved there";
    } else {
      EXPECT_TRUE(ops[1].empty()) << row;
      // The track still ends at (500, 300): 10 pixels, 12 discs.
      ASSERT_EQ(ops[2].size(), 12u) << row;
      EXPECT_EQ(ops[2].front(), disc(500, 300)) << row;
      EXPECT_EQ(ops[2].back(), disc(510, 300)) << row;
    }
  }
}

TEST_F(CtpLoopTest, ClearButtonIsRightOf984AndAbove24AndClearsAfterTheSegment) {
  struct Case {
    std::vector<Pass> passes;
    std::vector<bool> clears;  // per pass
  };
  const Case cases[] = {
      {{{{0, 985, 23}}}, {true}},
      {{{{0, 1023, 1}}}, {true}},
      {{{{0, 984, 23}}}, {false}},
      {{{{0, 985, 24}}}, {false}},
      {{{{0, 1000, 0}}}, {false}},  // outside the panel's range: nothing at all
      // held there it clears on every pass; another point can press it too
      {{{{0, 1000, 10}}, {{0, 1000, 10}}}, {true, true}},
      {{{{0, 300, 300}, {3, 990, 5}}}, {true}},
  };
  for (const Case& c : cases) {
    const std::vector<std::vector<std::string>> ops = run(c.passes);
    ASSERT_EQ(ops.size(), c.passes.size());
    for (size_t p = 0; p < ops.size(); ++p) {
      // The pass's discs, then the clear when it clears.
      std::vector<std::string> expected;
      for (const Point& pt : c.passes[p]) {
        if (pt.y == 0) continue;  // outside the range: no disc
        expected.push_back(disc(pt.x, pt.y, POINT_COLOR_TBL[pt.t]));
        expected.push_back(disc(pt.x, pt.y, POINT_COLOR_TBL[pt.t]));
      }
      if (c.clears[p]) expected.insert(expected.end(), kClear.begin(), kClear.end());
      EXPECT_EQ(ops[p], expected) << c.passes[p].back().x << "," << c.passes[p].back().y << " pass " << p;
    }
  }
}

TEST_F(CtpLoopTest, Led0TogglesEveryTwentyPassesAndSixteenOnceWhenTheCounterWraps) {
  // No point valid in 300 passes: only the heartbeat runs.
  run(std::vector<Pass>(300));
  ASSERT_EQ(led0_at_scan.size(), 301u);
  std::vector<int> toggled_after;
  for (size_t n = 1; n < led0_at_scan.size(); ++n) {
    if (led0_at_scan[n] != led0_at_scan[n - 1]) toggled_after.push_back(static_cast<int>(n));
  }
  EXPECT_EQ(toggled_after,
            (std::vector<int>{20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 220, 240, 256, 276, 296}));
}
