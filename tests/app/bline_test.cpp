// The touch test's thick line (lcd_draw_bline) in the test process, against a
// register-file stand-in: which filled circles it asks the drawing engine
// for, in order.
#include <ostream>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "ctp_test.h"
#include "vboard/standin.h"

namespace {

struct Circle {
  unsigned x, y, r;
  bool operator==(const Circle& o) const { return x == o.x && y == o.y && r == o.r; }
};

std::ostream& operator<<(std::ostream& os, const Circle& c) {
  return os << "(" << c.x << "," << c.y << " r" << c.r << ")";
}

}  // namespace

class BlineTest : public BoardTest {
 protected:
  vb::RegisterStandIn ctl;
  std::vector<Circle> circles;
  size_t max_circles = 100000;

  void SetUp() override {
    BoardTest::SetUp();
    board.attach_bus(&ctl);
    board.set_uart_timed(false);
    // Every start of a filled circle (0xC0 to register 0x76): centre and radius.
    ctl.on_data_write = [this](uint8_t reg, uint16_t v) {
      if (reg != 0x76 || v != 0xC0) return;
      const auto at = [this](int r) { return unsigned(ctl.reg[r] | ctl.reg[r + 1] << 8); };
      circles.push_back({at(0x7B), at(0x7D), at(0x77)});
      if (circles.size() > max_circles) board.stop(vb::StopRun::Why::Fault, "lcd_draw_bline does not end");
    };
  }
};

TEST_F(BlineTest, DistancePlusTwoCirclesEndingOnTheSecondPoint) {
  struct Case {
    u16 x1, y1, x2, y2;
    u8 size;
    std::vector<Circle> drawn;
  };
  const Case cases[] = {
      // the first position gets two circles, the last lands on (x2, y2)
      {10, 10, 13, 11, 1, {{10, 10, 1}, {10, 10, 1}, {11, 10, 1}, {12, 10, 1}, {13, 11, 1}}},
      {13, 11, 10, 10, 1, {{13, 11, 1}, {13, 11, 1}, {12, 11, 1}, {11, 11, 1}, {10, 10, 1}}},
      {5, 9, 5, 6, 2, {{5, 9, 2}, {5, 9, 2}, {5, 8, 2}, {5, 7, 2}, {5, 6, 2}}},
      {100, 200, 100, 200, 1, {{100, 200, 1}, {100, 200, 1}}},  // a tap: a dot
      // any coordinate below the radius: nothing
      {0, 10, 20, 10, 1, {}},
      {10, 10, 20, 1, 2, {}},
  };
  for (const Case& c : cases) {
    circles.clear();
    lcd_draw_bline(c.x1, c.y1, c.x2, c.y2, c.size, 0xF800);
    EXPECT_EQ(circles, c.drawn) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << " size " << int(c.size);
  }
}

// Ends 65534 or more apart: distance + 2 circles is more than a 16-bit count
// can reach, and the line still ends on its second point.
TEST_F(BlineTest, LinesSpanningTheWholeCoordinateRangeEnd) {
  struct Case {
    u16 x1, y1, x2, y2;
    u8 size;
    size_t count;
  };
  for (const Case& c : {Case{1, 1, 65535, 1, 1, 65536}, Case{0, 0, 65535, 65535, 0, 65537},
                        Case{65535, 2, 2, 2, 2, 65535}}) {
    circles.clear();
    vb::StopRun stop;
    ASSERT_FALSE(runs_to_stop([&] { lcd_draw_bline(c.x1, c.y1, c.x2, c.y2, c.size, 0x001F); }, &stop))
        << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << ": " << stop.reason;
    ASSERT_EQ(circles.size(), c.count);
    EXPECT_EQ(circles.front(), (Circle{c.x1, c.y1, c.size}));
    EXPECT_EQ(circles.back(), (Circle{c.x2, c.y2, c.size}));
  }
}
