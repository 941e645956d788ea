// Geometry primitives and composite shapes: the colour, the operand loads
// in order, the start code and the two waits on the engine.
#include <functional>
#include <ostream>

#include "lib_fixture.h"
#include "qx560_lib.h"

class LibDrawTest : public LibTest {};

// Colour, operands, start code, the start's engine wait and the second wait.
static Seq shape(unsigned colour, const Seq& operands, unsigned reg, unsigned code) {
  // Each wait is one status read because the engine is idle. A test that queues busy answers has
  // to count its polls itself.
  return Seq().fg(colour).then(operands).w(reg, code).s().s();
}

TEST_F(LibDrawTest, EachPrimitiveLoadsItsOperandsAndStartCode) {
  struct Case {
    const char* name;
    std::function<void()> draw;
    Seq expected;
  };
  const Seq p12 = Seq().xy(0x68, 1, 2).xy(0x6C, 3, 4);
  // Longer figures begin with an empty Seq and then(p123), because xy appends to the Seq it is
  // called on and this one is const and shared.
  const Seq p123 = Seq().xy(0x68, 1, 2).xy(0x6C, 3, 4).xy(0x70, 5, 6);
  // Polygons use the same registers for their later corners: 0x77 for the fourth, 0x7B for the
  // fifth. 300 does not fit a byte, so the high register counts too: 0x2C and 0x01.
  const Seq ell = Seq().xy(0x7B, 300, 200).xy(0x77, 40, 20);  // centre, then radii
  // Fill codes do not all differ from the outline codes by one bit. The triangle adds 0x20 and the
  // 0x76 figures add 0x40, but the quadrilateral goes from 0x8D to 0xA7 and the pentagon from 0x8F
  // to 0xA9. The polygon corners count up from 1, so swapped coordinates show. A circle loads its
  // radius into both radius registers.
  const Case cases[] = {
      {"line", [] { QX560_DrawLine(1, 2, 3, 4, 0xF800); }, shape(0xF800, p12, 0x67, 0x80)},
      {"triangle", [] { QX560_DrawTriangle(1, 2, 3, 4, 5, 6, 0x07E0); }, shape(0x07E0, p123, 0x67, 0x82)},
      {"triangle fill", [] { QX560_DrawTriangle_Fill(1, 2, 3, 4, 5, 6, 0x07E0); }, shape(0x07E0, p123, 0x67, 0xA2)},
      {"quadrilateral", [] { QX560_DrawQuadrilateral(1, 2, 3, 4, 5, 6, 7, 8, 0x001F); },
       shape(0x001F, Seq().then(p123).xy(0x77, 7, 8), 0x67, 0x8D)},
      {"quadrilateral fill", [] { QX560_DrawQuadrilateral_Fill(1, 2, 3, 4, 5, 6, 7, 8, 0x001F); },
       shape(0x001F, Seq().then(p123).xy(0x77, 7, 8), 0x67, 0xA7)},
      {"pentagon", [] { QX560_DrawPentagon(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x8410); },
       shape(0x8410, Seq().then(p123).xy(0x77, 7, 8).xy(0x7B, 9, 10), 0x67, 0x8F)},
      {"pentagon fill", [] { QX560_DrawPentagon_Fill(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x8410); },
       shape(0x8410, Seq().then(p123).xy(0x77, 7, 8).xy(0x7B, 9, 10), 0x67, 0xA9)},
      {"circle", [] { QX560_DrawCircle(300, 200, 300, 0xFFFF); },
       shape(0xFFFF, Seq().xy(0x7B, 300, 200).xy(0x77, 300, 300), 0x76, 0x80)},
      {"circle fill", [] { QX560_DrawCircle_Fill(300, 200, 29, 0xFFFF); },
       shape(0xFFFF, Seq().xy(0x7B, 300, 200).xy(0x77, 29, 29), 0x76, 0xC0)},
      {"ellipse", [] { QX560_DrawEllipse(300, 200, 40, 20, 0x1234); }, shape(0x1234, ell, 0x76, 0x80)},
      {"ellipse fill", [] { QX560_DrawEllipse_Fill(300, 200, 40, 20, 0x1234); }, shape(0x1234, ell, 0x76, 0xC0)},
      {"left-down", [] { QX560_DrawLeftDownCurve(300, 200, 40, 20, 0x1234); }, shape(0x1234, ell, 0x76, 0x90)},
      {"left-up", [] { QX560_DrawLeftUpCurve(300, 200, 40, 20, 0x1234); }, shape(0x1234, ell, 0x76, 0x91)},
      {"right-up", [] { QX560_DrawRightUpCurve(300, 200, 40, 20, 0x1234); }, shape(0x1234, ell, 0x76, 0x92)},
      {"right-down", [] { QX560_DrawRightDownCurve(300, 200, 40, 20, 0x1234); }, shape(0x1234, ell, 0x76, 0x93)},
      {"left-down fill", [] { QX560_DrawLeftDownCurve_Fill(300, 200, 40, 20, 0x1234); },
       shape(0x1234, ell, 0x76, 0xD0)},
      {"left-up fill", [] { QX560_DrawLeftUpCurve_Fill(300, 200, 40, 20, 0x1234); }, shape(0x1234, ell, 0x76, 0xD1)},
      {"right-up fill", [] { QX560_DrawRightUpCurve_Fill(300, 200, 40, 20, 0x1234); },
       shape(0x1234, ell, 0x76, 0xD2)},
      {"right-down fill", [] { QX560_DrawRightDownCurve_Fill(300, 200, 40, 20, 0x1234); },
       shape(0x1234, ell, 0x76, 0xD3)},
      {"square", [] { QX560_DrawSquare(1, 2, 3, 4, 0xF800); }, shape(0xF800, p12, 0x76, 0xA0)},
      {"square fill", [] { QX560_DrawSquare_Fill(0, 0, 1024, 600, 0xF800); },
       shape(0xF800, Seq().xy(0x68, 0, 0).xy(0x6C, 1024, 600), 0x76, 0xE0)},
      {"rounded square", [] { QX560_DrawCircleSquare(1, 2, 3, 4, 10, 12, 0xF800); },
       shape(0xF800, Seq().then(p12).xy(0x77, 10, 12), 0x76, 0xB0)},
      {"rounded square fill", [] { QX560_DrawCircleSquare_Fill(1, 2, 3, 4, 10, 12, 0xF800); },
       shape(0xF800, Seq().then(p12).xy(0x77, 10, 12), 0x76, 0xF0)},
  };
  for (const Case& c : cases) {
    fresh();
    c.draw();
    EXPECT_EQ(cycles(), c.expected.v) << c.name;
  }
}

TEST_F(LibDrawTest, ColourUsesTheLowSixteenBits) {
  QX560_DrawSquare_Fill(0, 0, 1, 1, 0xFFFFFF);  // 24-bit white draws 0xFFFF
  QX560_DrawSquare_Fill(0, 0, 1, 1, 0x10000);   // bit 16 alone draws black
  QX560_DrawLine(0, 0, 1, 1, 0x1F800);
  const std::vector<std::string> c = cycles();
  // Each call takes 26 cycles: 6 for the colour, 8 for each of the two points, 2 for the start
  // code and 2 polls.
  ASSERT_EQ(c.size(), 3u * 26u);
  const auto colour_of = [&](size_t n) { return std::vector<std::string>(c.begin() + 26 * n, c.begin() + 26 * n + 6); };
  // Blue has five bits, placed at the top of its byte, so full blue gives 0x1F << 3 = 0xF8.
  EXPECT_EQ(colour_of(0), Seq().w(0xD2, 0xFF).w(0xD3, 0xFF).w(0xD4, 0xF8).v);
  EXPECT_EQ(colour_of(1), Seq().w(0xD2, 0x00).w(0xD3, 0x00).w(0xD4, 0x00).v);
  EXPECT_EQ(colour_of(2), Seq().w(0xD2, 0xF8).w(0xD3, 0x00).w(0xD4, 0x00).v);
}

TEST_F(LibDrawTest, StartWaitsUntilTheEngineIsIdleThenWaitsAgain) {
  ctl.status_seq = {0x58, 0x58, 0x58};  // busy for three polls after the start
  QX560_DrawCircle(30, 30, 29, 0xF800);
  const std::vector<std::string> c = cycles();
  // Three busy answers and the first idle one make four polls for the start's own wait. The second
  // wait adds one, giving five.
  EXPECT_EQ(std::vector<std::string>(c.end() - 7, c.end()),
            (std::vector<std::string>{"C76", "D80", "S", "S", "S", "S", "S"}));
}

// dir 0 to 3 is added to the base code, 0x90 for outlines and 0xD0 for fills, so dir 2 starts with
// 0x92 or 0xD2. For 4 and 5 the expected list is empty: not even the colour may be loaded.
TEST_F(LibDrawTest, CurveDispatchersChooseByDirAndIgnoreOtherValues) {
  const Seq ell = Seq().xy(0x7B, 10, 20).xy(0x77, 3, 4);
  for (u16 dir = 0; dir < 6; dir++) {
    fresh();
    QX560_SelectDrawCurve(10, 20, 3, 4, 0x001F, dir);
    EXPECT_EQ(cycles(), dir < 4 ? shape(0x001F, ell, 0x76, 0x90 + dir).v : std::vector<std::string>{}) << dir;
    fresh();
    QX560_SelectDrawCurve_Fill(10, 20, 3, 4, 0x001F, dir);
    EXPECT_EQ(cycles(), dir < 4 ? shape(0x001F, ell, 0x76, 0xD0 + dir).v : std::vector<std::string>{}) << dir;
  }
}

// ---------------------------------------------------------------- composite shapes

// What each start drew, in order: the start register and code (0x67xx or
// 0x76xx), then point 1 and point 2, or for circles, ellipses and curves the
// centre and the two radii.
struct Drawn {
  unsigned code;
  // Third and later corners, the radii of rounded rectangles and the colour are not kept. Tests
  // that depend on them look in ctl.reg or in the bus cycles.
  unsigned a, b, c, d;
  bool operator==(const Drawn& o) const { return code == o.code && a == o.a && b == o.b && c == o.c && d == o.d; }
};

// GoogleTest uses this to print a mismatch, with the code in hex as the tables write it.
static std::ostream& operator<<(std::ostream& os, const Drawn& d) {
  return os << std::hex << d.code << std::dec << "(" << d.a << "," << d.b << "," << d.c << "," << d.d << ")";
}

// The hook stays in place for the whole test and take() empties the list, so one test can check
// several calls in turn.
class LibShapesTest : public LibTest {
 protected:
  std::vector<Drawn> drawn;
  void SetUp() override {
    LibTest::SetUp();
    ctl.on_data_write = [this](uint8_t reg, uint16_t v) {
      // Joins a register pair, low byte at the lower number. The registers are read at the moment
      // of the start, so a shape must have loaded its operands by then.
      const auto at = [this](int r) { return unsigned(ctl.reg[r] | ctl.reg[r + 1] << 8); };
      if (reg == 0x67) drawn.push_back({0x6700u | v, at(0x68), at(0x6A), at(0x6C), at(0x6E)});
      if (reg == 0x76) {
        // Bit 5 is set in the four rectangle codes 0xA0, 0xB0, 0xE0 and 0xF0 and clear in the
        // circle, ellipse and curve codes.
        if (v & 0x20)  // rectangles
          drawn.push_back({0x7600u | v, at(0x68), at(0x6A), at(0x6C), at(0x6E)});
        else  // circles, ellipses, curves
          drawn.push_back({0x7600u | v, at(0x7B), at(0x7D), at(0x77), at(0x79)});
      }
    };
  }
  std::vector<Drawn> take() {
    std::vector<Drawn> out;
    out.swap(drawn);
    return out;
  }
};

// Width n gives n lines, each one pixel on from the last. They step in y when the line is at least
// as wide as it is high, otherwise in x; a single point steps in x like a vertical line. From
// (10,20) to (15,60) the extents are 5 and 40, so the second copy starts at x = 11.
TEST_F(LibShapesTest, LineWidthStacksCopiesAcrossTheMainDirection) {
  struct Case {
    u16 x1, y1, x2, y2, width;
    std::vector<Drawn> lines;
  };
  const Case cases[] = {
      // horizontal: downwards; vertical: to the right
      {10, 20, 50, 20, 3, {{0x6780, 10, 20, 50, 20}, {0x6780, 10, 21, 50, 21}, {0x6780, 10, 22, 50, 22}}},
      {10, 20, 10, 60, 3, {{0x6780, 10, 20, 10, 60}, {0x6780, 11, 20, 11, 60}, {0x6780, 12, 20, 12, 60}}},
      // both exact diagonals stack downwards, a steep line to the right
      {10, 20, 30, 40, 2, {{0x6780, 10, 20, 30, 40}, {0x6780, 10, 21, 30, 41}}},
      {30, 20, 10, 40, 2, {{0x6780, 30, 20, 10, 40}, {0x6780, 30, 21, 10, 41}}},
      {10, 20, 15, 60, 2, {{0x6780, 10, 20, 15, 60}, {0x6780, 11, 20, 16, 60}}},
      {7, 7, 7, 7, 2, {{0x6780, 7, 7, 7, 7}, {0x6780, 8, 7, 8, 7}}},  // a point: to the right
      {10, 20, 50, 20, 1, {{0x6780, 10, 20, 50, 20}}},
      {10, 20, 50, 20, 0, {}},
      {10, 65535, 50, 65535, 2, {{0x6780, 10, 65535, 50, 65535}, {0x6780, 10, 0, 50, 0}}},  // wraps
  };
  for (const Case& c : cases) {
    QX560_DrawLine_Width(c.x1, c.y1, c.x2, c.y2, 0xF800, c.width);
    EXPECT_EQ(take(), c.lines) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << " w" << c.width;
  }
}

TEST_F(LibShapesTest, WidthVariantsFillTheGrownFigureThenTheFigure) {
  QX560_DrawSquare_Width(2, 2, 10, 10, 0xF800, 0x001F, 5);  // the outer corner wraps
  // The outer corner is 2 - 5 = -3, which is 65533 in 16 bits, and the opposite one 10 + 5 = 15.
  // The grown figure has to come first, or it would cover the inner one.
  EXPECT_EQ(take(), (std::vector<Drawn>{{0x76E0, 65533, 65533, 15, 15}, {0x76E0, 2, 2, 10, 10}}));
  // 0x001F loads 0xF8 into 0xD4 and 0xF800 loads 0, so this value tells which colour was set last.
  EXPECT_EQ(ctl.reg[0xD4], 0xF8);  // ForegroundColor last

  QX560_DrawCircle_Width(100, 100, 20, 0xF800, 0x001F, 3);
  EXPECT_EQ(take(), (std::vector<Drawn>{{0x76C0, 100, 100, 23, 23}, {0x76C0, 100, 100, 20, 20}}));

  QX560_DrawEllipse_Width(100, 100, 20, 10, 0xF800, 0x001F, 0);
  EXPECT_EQ(take(), (std::vector<Drawn>{{0x76C0, 100, 100, 20, 10}, {0x76C0, 100, 100, 20, 10}}));

  // Rounded rectangle: the corners grow, the corner radii do not.
  board.clear_records();
  QX560_DrawCircleSquare_Width(20, 20, 40, 40, 5, 6, 0xF800, 0x001F, 4);
  EXPECT_EQ(take(), (std::vector<Drawn>{{0x76F0, 16, 16, 44, 44}, {0x76F0, 20, 20, 40, 40}}));
  // The cycles are compared up to the first start code to see the radii: corners at 20 - 4 = 16
  // and 40 + 4 = 44, radii still 5 and 6.
  const std::vector<std::string> c = cycles();
  const Seq outer = Seq().fg(0xF800).xy(0x68, 16, 16).xy(0x6C, 44, 44).xy(0x77, 5, 6).w(0x76, 0xF0);
  EXPECT_EQ(std::vector<std::string>(c.begin(), c.begin() + outer.v.size()), outer.v);
}

TEST_F(LibShapesTest, TriangleFrameDrawsTheOutlineOverTheFill) {
  QX560_DrawTriangle_Frame(1, 2, 30, 4, 15, 40, 0xF800, 0x001F);
  EXPECT_EQ(take(), (std::vector<Drawn>{{0x67A2, 1, 2, 30, 4}, {0x6782, 1, 2, 30, 4}}));
  EXPECT_EQ(ctl.reg[0x70], 15);
  EXPECT_EQ(ctl.reg[0xD2], 0xF8);  // outline colour last
}

// The top lies at y minus the height. 49 - 50 is below 0, so the call returns 1 before any bus
// cycle; 50 - 50 = 0 is accepted and returns 0.
TEST_F(LibShapesTest, CylinderDrawsSevenPartsOrRefusesAboveLineZero) {
  EXPECT_EQ(QX560_DrawCylinder(100, 49, 30, 10, 50, 0xF800, 0x001F), 1);
  EXPECT_TRUE(take().empty());
  EXPECT_TRUE(board.bus_cycles().empty());

  EXPECT_EQ(QX560_DrawCylinder(100, 50, 30, 10, 50, 0xF800, 0x001F), 0);  // top on line 0
  // The order matters: the body, from x = 100 - 30 to 100 + 30, covers the upper half of the
  // bottom ellipse, and the top ellipse is then painted over the body. The two side lines come
  // last.
  EXPECT_EQ(take(), (std::vector<Drawn>{{0x76C0, 100, 50, 30, 10},
                                        {0x7680, 100, 50, 30, 10},
                                        {0x76E0, 70, 0, 130, 50},
                                        {0x76C0, 100, 0, 30, 10},
                                        {0x7680, 100, 0, 30, 10},
                                        {0x6780, 70, 50, 70, 0},
                                        {0x6780, 130, 50, 130, 0}}));
}

TEST_F(LibShapesTest, QuadrangularFillsAndOutlinesThreeFaces) {
  // The front is the rectangle from P1 (10,30) to P5 (50,70). The top face begins with P1 and P2,
  // the side face with P3 (60,20) and P4 (50,30).
  QX560_DrawQuadrangular(10, 30, 20, 20, 60, 20, 50, 30, 50, 70, 60, 60, 0xF800, 0x001F);
  EXPECT_EQ(take(), (std::vector<Drawn>{{0x76E0, 10, 30, 50, 70},
                                        {0x76A0, 10, 30, 50, 70},
                                        {0x67A7, 10, 30, 20, 20},
                                        {0x678D, 10, 30, 20, 20},
                                        {0x67A7, 60, 20, 50, 30},
                                        {0x678D, 60, 20, 50, 30}}));
  // The side face's corners 3 and 4 are P5 and P6.
  EXPECT_EQ(ctl.reg[0x70], 50);
  // The side face is drawn last, so its corners are the ones left in the registers.
  EXPECT_EQ(ctl.reg[0x72], 70);
  EXPECT_EQ(ctl.reg[0x77], 60);
  EXPECT_EQ(ctl.reg[0x79], 60);
}

TEST_F(LibShapesTest, TableFrameHighlightAndRules) {
  // 3 rows of 10, 2 columns of 40 at (100, 50): the frame closes at (180, 80).
  QX560_MakeTable(100, 50, 40, 10, 3, 2, 0xF800, 0x07E0, 0xFFFF, 1, 2, 2);
  // The outer fill reaches 2 pixels past the table on each side: 100 - 2 = 98 and 180 + 2 = 182.
  // Three rows give rules at y = 50, 60 and 70, two columns at x = 100 and 140; the closing edges
  // at 80 and 180 get none. Mode 2 adds no highlight.
  EXPECT_EQ(take(), (std::vector<Drawn>{{0x76E0, 98, 48, 182, 82},
                                        {0x76E0, 100, 50, 180, 80},
                                        {0x6780, 100, 50, 180, 50},
                                        {0x6780, 100, 60, 180, 60},
                                        {0x6780, 100, 70, 180, 70},
                                        {0x6780, 100, 50, 100, 80},
                                        {0x6780, 140, 50, 140, 80}}));
  struct Case {
    u8 mode;
    Drawn highlight;
  };
  // Mode 0 marks the first column, 40 wide and three rows high; mode 1 marks the first row, 10
  // high and two columns wide.
  for (const Case& c : {Case{0, {0x76E0, 100, 50, 140, 80}}, Case{1, {0x76E0, 100, 50, 180, 60}}}) {
    QX560_MakeTable(100, 50, 40, 10, 3, 2, 0xF800, 0x07E0, 0xFFFF, 1, 2, c.mode);
    const std::vector<Drawn> d = take();
    // The highlight is one start more than in mode 2. Stopping here on a short list also keeps the
    // indexing below in range.
    ASSERT_EQ(d.size(), 8u);
    EXPECT_EQ(d[2], c.highlight) << int(c.mode);
    EXPECT_EQ(d[3], (Drawn{0x6780, 100, 50, 180, 50}));  // the rules follow, over the highlight
  }
}
