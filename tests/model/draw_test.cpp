// The drawing engine: every shape outline and filled, with pixels that must
// be set and pixels that must not; clipping at the active window and canvas.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model_fixture.h"

namespace {
using XY = std::pair<int, int>;
// Pure red in RGB565: the five red bits set, green and blue zero. It is 32 bits wide to match what
// px() returns, so SetUp narrows it for fg565().
constexpr uint32_t kRed = 0xF800;
}  // namespace

// The helpers are protected in ModelTest. The lambdas built by the free functions below are not
// members and reach them through a DrawTest reference, so the using declarations have to make them
// public.
class DrawTest : public ModelTest {
 public:
  // The shape table's drawing functions use these.
  using ModelTest::centre;
  using ModelTest::p1;
  using ModelTest::p2;
  using ModelTest::p3;
  using ModelTest::radii;
  using ModelTest::start;

 protected:
  // The base SetUp creates the model and releases its reset, so it must run before the first
  // register write. Red then replaces the reset foreground colour for every test in this fixture.
  void SetUp() override {
    ModelTest::SetUp();
    fg565(static_cast<uint16_t>(kRed));
  }
};

// One row of the shape table. The two point lists are samples, not the full shape: `set` must hit
// the shape, and `clear` mostly sits one pixel beyond an edge or inside an outline.
struct ShapeCase {
  // Becomes the last part of the test's name, so it must be unique in the table and use only
  // letters, digits and underscores.
  std::string name;
  std::function<void(DrawTest&)> draw;
  std::vector<XY> set;
  std::vector<XY> clear;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ShapeCase. Without it, parameters would be printed as raw bytes.
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

// Each table row runs as its own test with a new board and model, so no row sees pixels or
// counters left by another.
class ShapeTest : public DrawTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(ShapeTest, PixelsSetAndNotSet) {
  const ShapeCase& c = GetParam();
  c.draw(*this);
  // start() has already waited for the engine, so busy must be clear here. The count of one shows
  // that the start code was recognised and ran once; an unknown code would leave it at 0.
  EXPECT_EQ(status() & 0x08, 0);
  EXPECT_EQ(m->shapes_drawn(), 1u);
  for (XY p : c.set) EXPECT_EQ(px(p.first, p.second), kRed) << "(" << p.first << ", " << p.second << ") should be set";
  // The canvas starts as zeros, so 0 means that the engine never wrote the pixel.
  for (XY p : c.clear) EXPECT_EQ(px(p.first, p.second), 0u) << "(" << p.first << ", " << p.second << ") should be clear";
}

namespace {
// Captures by value, because the returned function runs long after these arguments are gone. The
// start register is a parameter because lines start through 0x67 and rectangles through 0x76.
std::function<void(DrawTest&)> two_points(uint8_t reg, uint8_t code, int x1, int y1, int x2, int y2) {
  return [=](DrawTest& t) {
    t.p1(x1, y1);
    t.p2(x2, y2);
    t.start(reg, code);
  };
}
// Centre and radii go in first: the write to 0x76 starts the engine, which draws from whatever the
// registers hold then. Equal radii give a circle.
std::function<void(DrawTest&)> curve(uint8_t code, int cx, int cy, int rx, int ry) {
  return [=](DrawTest& t) {
    t.centre(cx, cy);
    t.radii(rx, ry);
    t.start(0x76, code);
  };
}
// Takes three to five corners in order round the outline; the first three are read without a size
// check.
std::function<void(DrawTest&)> polygon(uint8_t code, std::vector<XY> pts) {
  return [=](DrawTest& t) {
    t.p1(pts[0].first, pts[0].second);
    t.p2(pts[1].first, pts[1].second);
    t.p3(pts[2].first, pts[2].second);
    // There are no separate registers for corners four and five. They share the ones that hold the
    // radii and the centre of curves, so a pentagon overwrites both.
    if (pts.size() > 3) t.radii(pts[3].first, pts[3].second);
    if (pts.size() > 4) t.centre(pts[4].first, pts[4].second);
    t.start(0x67, code);
  };
}
// Combines the corner points of a rectangle with the radii of its rounded corners, so all three
// register groups must be loaded before the start.
std::function<void(DrawTest&)> rounded(uint8_t code, int x1, int y1, int x2, int y2, int rx, int ry) {
  return [=](DrawTest& t) {
    t.p1(x1, y1);
    t.p2(x2, y2);
    t.radii(rx, ry);
    t.start(0x76, code);
  };
}
// The edge from (16, 20) to (4, 20) is level, which is why both pentagon rows expect (10, 20) to
// be set.
const std::vector<XY> kPentagon = {{10, 0}, {20, 8}, {16, 20}, {4, 20}, {0, 8}};
}  // namespace

// Both end points belong to a shape: the line from x 2 to 10 sets both, while 1 and 11 stay clear.
// Y grows downwards, so the "down" arcs include (20, 26). On register 0x76, adding 0x40 to an
// outline code fills it, as 0xA0 to 0xE0; the polygon codes on 0x67 follow no such single bit. For
// the rounded corner centred on (7, 7) with radius 5, (4, 4) is about 4.2 away and filled, while
// (3, 3) is about 5.7 away and clear.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ShapeTest,
    ::testing::Values(
        ShapeCase{"line", two_points(0x67, 0x80, 2, 3, 10, 3), {{2, 3}, {6, 3}, {10, 3}}, {{1, 3}, {11, 3}, {6, 4}}},
        ShapeCase{"line_reversed_diagonal", two_points(0x67, 0x80, 10, 20, 2, 12), {{2, 12}, {6, 16}, {10, 20}},
                  {{6, 17}, {1, 11}, {11, 21}}},
        ShapeCase{"line_steep", two_points(0x67, 0x80, 4, 2, 6, 12), {{4, 2}, {5, 7}, {6, 12}}, {{6, 2}, {4, 12}}},
        ShapeCase{"line_zero_length", two_points(0x67, 0x80, 5, 5, 5, 5), {{5, 5}}, {{4, 5}, {6, 5}, {5, 4}, {5, 6}}},
        ShapeCase{"rectangle", two_points(0x76, 0xA0, 3, 4, 12, 10),
                  {{3, 4}, {12, 4}, {3, 10}, {12, 10}, {7, 4}, {3, 7}, {12, 7}, {7, 10}}, {{7, 7}, {2, 4}, {13, 10}, {7, 11}}},
        ShapeCase{"rectangle_corners_reversed", two_points(0x76, 0xA0, 12, 10, 3, 4), {{3, 4}, {12, 10}, {3, 10}},
                  {{7, 7}, {13, 4}}},
        ShapeCase{"rectangle_filled", two_points(0x76, 0xE0, 3, 4, 12, 10), {{3, 4}, {12, 10}, {7, 7}},
                  {{2, 7}, {13, 7}, {7, 3}, {7, 11}}},
        ShapeCase{"rectangle_one_pixel", two_points(0x76, 0xE0, 9, 9, 9, 9), {{9, 9}}, {{8, 9}, {10, 9}, {9, 10}}},
        ShapeCase{"circle", curve(0x80, 20, 20, 5, 5), {{15, 20}, {25, 20}, {20, 15}, {20, 25}},
                  {{20, 20}, {14, 20}, {26, 20}, {20, 26}, {18, 20}}},
        ShapeCase{"circle_filled", curve(0xC0, 20, 20, 5, 5), {{15, 20}, {25, 20}, {20, 25}, {20, 20}, {18, 22}},
                  {{14, 20}, {26, 20}, {20, 26}, {16, 16}}},
        ShapeCase{"circle_radius_zero", curve(0x80, 30, 30, 0, 0), {{30, 30}}, {{29, 30}, {31, 30}, {30, 29}}},
        ShapeCase{"ellipse", curve(0x80, 30, 10, 8, 3), {{22, 10}, {38, 10}, {30, 7}, {30, 13}},
                  {{21, 10}, {39, 10}, {30, 6}, {30, 14}, {30, 10}}},
        ShapeCase{"ellipse_filled", curve(0xC0, 30, 10, 8, 3), {{22, 10}, {38, 10}, {30, 7}, {30, 10}},
                  {{21, 10}, {30, 6}, {23, 7}}},
        ShapeCase{"arc_left_down", curve(0x90, 20, 20, 6, 6), {{14, 20}, {20, 26}}, {{26, 20}, {20, 14}, {20, 20}, {16, 16}}},
        ShapeCase{"arc_left_up", curve(0x91, 20, 20, 6, 6), {{14, 20}, {20, 14}}, {{26, 20}, {20, 26}, {16, 24}}},
        ShapeCase{"arc_right_up", curve(0x92, 20, 20, 6, 6), {{26, 20}, {20, 14}}, {{14, 20}, {20, 26}, {24, 24}}},
        ShapeCase{"arc_right_down", curve(0x93, 20, 20, 6, 6), {{26, 20}, {20, 26}}, {{14, 20}, {20, 14}, {24, 16}}},
        ShapeCase{"quarter_left_down", curve(0xD0, 20, 20, 6, 6), {{20, 20}, {17, 23}, {14, 20}, {20, 26}},
                  {{23, 23}, {17, 17}, {23, 17}, {21, 21}}},
        ShapeCase{"quarter_left_up", curve(0xD1, 20, 20, 6, 6), {{20, 20}, {17, 17}, {20, 14}}, {{23, 23}, {17, 23}, {23, 17}}},
        ShapeCase{"quarter_right_up", curve(0xD2, 20, 20, 6, 6), {{20, 20}, {23, 17}, {26, 20}}, {{17, 17}, {23, 23}}},
        ShapeCase{"quarter_right_down", curve(0xD3, 20, 20, 6, 6), {{20, 20}, {23, 23}, {20, 26}}, {{17, 23}, {23, 17}}},
        ShapeCase{"triangle", polygon(0x82, {{5, 5}, {15, 5}, {5, 15}}), {{5, 5}, {15, 5}, {5, 15}, {10, 5}, {5, 10}, {10, 10}},
                  {{7, 7}, {11, 11}, {4, 5}}},
        ShapeCase{"triangle_filled", polygon(0xA2, {{5, 5}, {15, 5}, {5, 15}}), {{5, 5}, {15, 5}, {5, 15}, {7, 7}, {10, 10}},
                  {{11, 11}, {4, 5}, {16, 5}}},
        ShapeCase{"quadrilateral", polygon(0x8D, {{2, 2}, {12, 2}, {12, 12}, {2, 12}}), {{2, 7}, {12, 7}, {7, 2}, {7, 12}},
                  {{7, 7}, {13, 7}}},
        ShapeCase{"quadrilateral_filled", polygon(0xA7, {{2, 2}, {12, 2}, {12, 12}, {2, 12}}), {{2, 7}, {7, 7}, {12, 12}},
                  {{13, 7}, {7, 13}}},
        ShapeCase{"pentagon", polygon(0x8F, kPentagon), {{10, 0}, {20, 8}, {16, 20}, {4, 20}, {0, 8}, {10, 20}},
                  {{10, 10}, {0, 0}, {20, 20}}},
        ShapeCase{"pentagon_filled", polygon(0xA9, kPentagon), {{10, 0}, {10, 10}, {3, 10}, {17, 10}, {10, 20}},
                  {{0, 0}, {20, 20}, {21, 8}, {10, 21}}},
        ShapeCase{"rounded_rectangle", rounded(0xB0, 2, 2, 30, 20, 5, 5), {{15, 2}, {2, 11}, {30, 11}, {15, 20}, {7, 2}},
                  {{2, 2}, {30, 20}, {15, 11}, {4, 4}}},
        ShapeCase{"rounded_rectangle_filled", rounded(0xF0, 2, 2, 30, 20, 5, 5), {{15, 11}, {4, 4}, {2, 7}, {28, 18}},
                  {{2, 2}, {3, 3}, {30, 20}, {31, 11}}}),
    [](const ::testing::TestParamInfo<ShapeCase>& i) { return i.param.name; });

TEST_F(DrawTest, FilledShapeContainsItsOutline) {
  // Outline in red, then the filled shape in green over it: no red remains.
  struct Pair {
    uint8_t reg, outline, filled;
  };
  // All points are loaded again for each pair, and each shape uses its own subset. For the
  // pentagon, the radii (13, 9) and centre (25, 20) are corners four and five, which makes its
  // outline cross itself near (14, 12); the fill must still cover it.
  for (const Pair& s : std::vector<Pair>{{0x76, 0x80, 0xC0}, {0x76, 0xB0, 0xF0}, {0x67, 0x82, 0xA2}, {0x67, 0x8F, 0xA9}, {0x76, 0x92, 0xD2}}) {
    p1(3, 4);
    p2(40, 9);
    p3(20, 40);
    radii(13, 9);
    centre(25, 20);
    fg565(static_cast<uint16_t>(kRed));
    start(s.reg, s.outline);
    fg565(0x07E0);
    start(s.reg, s.filled);
    // Scans the whole canvas and stops at the first red pixel, since one gap is enough and a
    // missing fill would otherwise report hundreds.
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) ASSERT_NE(px(x, y), kRed) << "code 0x" << std::hex << int(s.outline) << " at " << std::dec << x << "," << y;
  }
}

// Radius 17 round (30, 24) spans x 13 to 47 and y 7 to 41, so nothing is clipped and every
// mirrored or neighbouring read stays on the canvas.
TEST_F(DrawTest, CircleOutlineIsSymmetricAndClosed) {
  centre(30, 24);
  radii(17, 17);
  start(0x76, 0x80);
  int count = 0;
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      if (px(x, y) != kRed) continue;
      ++count;
      // Mirrors about the centre column, as 2 * 30 - x: (47, 24) maps to (13, 24). The next check
      // does the same about row 24.
      EXPECT_EQ(px(60 - x, y), kRed);
      EXPECT_EQ(px(x, 48 - y), kRed);
      EXPECT_EQ(px(30 + (y - 24), 24 + (x - 30)), kRed);  // 90-degree turn
      // Every outline pixel has an outline neighbour on both sides.
      int n = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if ((dx || dy) && px(x + dx, y + dy) == kRed) ++n;
      EXPECT_GE(n, 2) << x << "," << y;
    }
  }
  // Guards against an empty canvas, on which the loops above would check nothing and pass. A thin
  // circle of this radius has about 96 pixels.
  EXPECT_GT(count, 80);
}

TEST_F(DrawTest, ClippedToTheActiveWindow) {
  // The window is given as origin and size, so it covers x 10 to 29 and y 10 to 19. The rectangle
  // below spans the whole canvas, leaving the window as the only limit.
  window(10, 10, 20, 10);
  p1(0, 0);
  p2(63, 47);
  start(0x76, 0xE0);
  for (XY p : std::vector<XY>{{10, 10}, {29, 19}, {10, 19}, {29, 10}}) EXPECT_EQ(px(p.first, p.second), kRed);
  for (XY p : std::vector<XY>{{9, 10}, {30, 19}, {10, 9}, {10, 20}, {0, 0}, {63, 47}}) EXPECT_EQ(px(p.first, p.second), 0u);
  // A circle crossing the window edge keeps only its inside part.
  fg565(0x001F);
  // Centred on the window's top left corner: the rightmost point (15, 10) is inside, the leftmost
  // (5, 10) is outside.
  centre(10, 10);
  radii(5, 5);
  start(0x76, 0x80);
  EXPECT_EQ(px(15, 10), 0x001Fu);
  EXPECT_EQ(px(5, 10), 0u);
}

TEST_F(DrawTest, ClippedToTheCanvasWidth) {
  window(0, 0, 200, 48);  // wider than the 64-pixel canvas
  p1(50, 5);
  p2(100, 5);
  // Rows follow each other in memory, so x = 64 on row 5 would be the address of (0, 6). Clipping
  // to the window alone would let the line run on into that row.
  start(0x67, 0x80);
  EXPECT_EQ(px(63, 5), kRed);
  EXPECT_EQ(px(0, 6), 0u);  // the next row's first pixel is not reached
}

TEST_F(DrawTest, CornersPastTheLastPixelFillTheWholeWindow) {
  // The firmware fills the screen with (0, 0)-(width, height).
  p1(0, 0);
  p2(64, 48);
  start(0x76, 0xE0);
  EXPECT_EQ(px(0, 0), kRed);
  EXPECT_EQ(px(63, 47), kRed);
  // The first byte after the canvas: 64 * 48 pixels of two bytes each. Corners are inclusive, so
  // an unclipped row 48 would begin here.
  EXPECT_EQ(m->sdram_byte(64 * 48 * 2), 0u);
  // Whole rows in a band, corners given right to left.
  fg565(0x07E0);
  // Once ordered, the corners span x -5 to 70 and y 10 to 12. Clipping leaves three full rows, and
  // rows 9 and 13 must keep the red of the first fill.
  p1(70, 12);
  p2(-5, 10);
  start(0x76, 0xE0);
  EXPECT_EQ(px(0, 9), kRed);
  EXPECT_EQ(px(0, 10), 0x07E0u);
  EXPECT_EQ(px(63, 12), 0x07E0u);
  EXPECT_EQ(px(0, 13), kRed);
}

TEST_F(DrawTest, WrappedCoordinatesAreNegative) {
  // (65533, 65533)-(5, 5) is (-3, -3)-(5, 5).
  p1(65533, 65533);
  p2(5, 5);
  start(0x76, 0xE0);
  // The registers hold 16 bits, so 65533 and -3 store the same bytes. Read as unsigned, the
  // rectangle would start at (5, 5) and run right and down, leaving (0, 0) clear and setting (6,
  // 6).
  EXPECT_EQ(px(0, 0), kRed);
  EXPECT_EQ(px(5, 5), kRed);
  EXPECT_EQ(px(6, 6), 0u);
  EXPECT_EQ(px(63, 47), 0u);
}

TEST_F(DrawTest, ColourInTheCanvasDepth) {
  struct Case {
    uint8_t depth_bits;
    uint32_t raw;
  };
  // Foreground 0x8410 (grey) as 8, 16 and 24 bpp.
  for (const Case& c : std::vector<Case>{{0x00, 0x92}, {0x01, 0x8410}, {0x03, 0x848280}}) {
    modify(0x5E, 0x03, c.depth_bits);
    fg565(0x8410);
    p1(1, 1);
    p2(1, 1);
    start(0x76, 0xE0);
    EXPECT_EQ(px(1, 1), c.raw);
  }
}

TEST_F(DrawTest, HugeShapesStayBounded) {
  // Maximal radii and coordinates: only the window's pixels are touched.
  centre(32, 24);
  // Unlike a coordinate, a radius of 65535 must count as large and not as -1: the filled circle
  // has to reach both far corners of the canvas.
  radii(65535, 65535);
  start(0x76, 0xC0);
  EXPECT_EQ(px(0, 0), kRed);
  EXPECT_EQ(px(63, 47), kRed);
  EXPECT_EQ(m->sdram_byte(64 * 48 * 2), 0u);
  p1(-32768, -32768);
  p2(32767, 32767);
  start(0x67, 0x80);
  // The right end of this ellipse is at -30000 + 30020 = 20, so a small tip shows on the canvas
  // while nearly all of it lies far to the left.
  centre(-30000, 24);
  radii(30020, 10);
  start(0x76, 0x80);
  EXPECT_EQ(m->shapes_drawn(), 3u);
}
