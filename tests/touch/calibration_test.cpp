// The four-point calibration with its screens and its EEPROM block: taps on
// the converter model over virtual time, the screens decoded from the bus.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "24cxx.h"
#include "font.h"
#include "stm32f4xx_gpio.h"
#include "stm32f4xx_rcc.h"
#include "touch_fixture.h"
#include "vboard/at24cxx_model.h"
#include "vboard/resistive_model.h"

namespace {
struct Tap {
  uint16_t ch5, ch1;  // raw values of the two converter channels
};
}  // namespace

class CalibrationTest : public TouchTest {
 protected:
  std::unique_ptr<vb::ResistiveModel> panel;
  std::unique_ptr<vb::At24cxxModel> eeprom;
  uint64_t next_tap_ = 0;

  void SetUp() override {
    TouchTest::SetUp();
    set_up_converter_pins();
    panel = std::make_unique<vb::ResistiveModel>();
    eeprom = std::make_unique<vb::At24cxxModel>();
    AT24CXX_Init();
    next_tap_ = board.now() + vb::ms_to_cycles(100);
  }
  // Each tap: the pen down for 60 ms, then up for 140 ms.
  void taps(const std::vector<Tap>& list) {
    for (const Tap& t : list) {
      vb::ResistiveModel* p = panel.get();
      board.schedule(next_tap_, [p, t] { p->touch(t.ch5, t.ch1); });
      board.schedule(next_tap_ + vb::ms_to_cycles(60), [p] { p->release(); });
      next_tap_ += vb::ms_to_cycles(200);
    }
  }
  std::vector<uint8_t> block() const {
    std::vector<uint8_t> b;
    for (int a = 40; a <= 53; ++a) b.push_back(eeprom->byte(a));
    return b;
  }
  bool drew(const std::string& op) const {
    for (const std::string& s : screen.shapes()) {
      if (s == op) return true;
    }
    return false;
  }
  // `text` in the opaque 8x16 glyphs, red on white, from (x, y).
  bool shows(int x, int y, const std::string& text) const {
    const auto px = screen.pixels();
    for (size_t i = 0; i < text.size(); ++i) {
      const unsigned char* g = asc2_1608[text[i] - ' '];
      for (int col = 0; col < 8; ++col) {
        for (int row = 0; row < 16; ++row) {
          const bool ink = (g[col * 2 + row / 8] >> (7 - row % 8)) & 1;
          const auto it = px.find({x + 8 * static_cast<int>(i) + col, y + row});
          if (it == px.end() || it->second != (ink ? 0xF800u : 0xFFFFu)) return false;
        }
      }
    }
    return true;
  }
};

const std::vector<Tap> kCorners = {{100, 200}, {900, 200}, {100, 900}, {900, 900}};

TEST_F(CalibrationTest, WorkedExampleFitsStoresAndMapsTheTapsOntoTheCrosses) {
  taps(kCorners);
  TP_Adjust();
  EXPECT_EQ(tp_dev.xfac, 984.0f / 800.0f);
  EXPECT_EQ(tp_dev.xoff, -103);
  EXPECT_EQ(tp_dev.yfac, 560.0f / 700.0f);
  EXPECT_EQ(tp_dev.yoff, -140);
  // Factors times 100000000 (123000000, 80000000), offsets, touchtype, marker.
  EXPECT_EQ(block(), (std::vector<uint8_t>{0xC0, 0xD4, 0x54, 0x07, 0x00, 0xB4, 0xC4, 0x04, 0x99, 0xFF, 0x74, 0xFF,
                                           0x00, 0x0A}));
  EXPECT_EQ(eeprom->log().back().kind, vb::I2cEvent::Kind::Stop);

  const std::vector<std::string> shapes = screen.shapes();
  ASSERT_GE(shapes.size(), 5u);
  EXPECT_EQ(shapes[0], "fill 0,0-1024,600 FFFF");
  EXPECT_EQ(shapes[1],
            "text 0,40 F800/FFFF \"Please use the stylus click the cross on the screen.The cross will always move "
            "until the screen adjustment is completed.\"");
  // Cross 0: two lines and a circle of radius 6.
  EXPECT_EQ(shapes[2], "line 8,20-33,20 F800");
  EXPECT_EQ(shapes[3], "line 20,8-20,33 F800");
  EXPECT_EQ(shapes[4], "circle 20,20 r6 F800");
  // Each tap erases its cross and draws the next.
  for (const char* op : {"circle 20,20 r6 FFFF", "circle 1004,20 r6 F800", "circle 1004,20 r6 FFFF",
                         "circle 20,580 r6 F800", "circle 20,580 r6 FFFF", "circle 1004,580 r6 F800",
                         "line 992,580-1017,580 F800", "line 1004,568-1004,593 F800"}) {
    EXPECT_TRUE(drew(op)) << op;
  }
  EXPECT_EQ(shapes[shapes.size() - 2], "text 35,110 F800/FFFF \"Touch Screen Adjust OK!\"");
  EXPECT_EQ(shapes.back(), "fill 0,0-1024,600 FFFF");

  // The calibrated scan puts the taps on the cross centres.
  const int centres[4][2] = {{20, 20}, {1004, 20}, {20, 580}, {1004, 580}};
  for (int i = 0; i < 4; ++i) {
    panel->touch(kCorners[i].ch5, kCorners[i].ch1);
    TP_Scan(0);
    EXPECT_EQ(tp_dev.x[0], centres[i][0]) << i;
    EXPECT_EQ(tp_dev.y[0], centres[i][1]) << i;
  }

  // The stored block reads back into the record.
  tp_dev.xfac = tp_dev.yfac = 0;
  tp_dev.xoff = tp_dev.yoff = 0;
  EXPECT_EQ(TP_Get_Adjdata(), 1);
  EXPECT_EQ(tp_dev.xfac, 123000000.0f / 100000000.0f);
  EXPECT_EQ(tp_dev.yfac, 80000000.0f / 100000000.0f);
  EXPECT_EQ(tp_dev.xoff, -103);
  EXPECT_EQ(tp_dev.yoff, -140);
}

TEST_F(CalibrationTest, FailedPairTestShowsTheTapsAndTheRatioAndStartsAgain) {
  // Top edge 19 against bottom edge 20: 19/20 in single precision is below
  // the double 0.95, shown as 94.
  taps({{100, 200}, {119, 200}, {100, 900}, {120, 900}});
  TP_Adjust();  // then no tap: the time-out ends it
  EXPECT_TRUE(drew("text 40,100 F800/FFFF \"x1:\""));
  EXPECT_TRUE(drew("text 40,180 F800/FFFF \"fac is:\""));
  EXPECT_EQ(screen.texts().size(), 10u) << "the instructions and nine labels";
  // After the read-out the first cross is back, and nothing was stored.
  EXPECT_TRUE(drew("circle 1004,580 r6 FFFF"));
  const auto shapes = screen.shapes();
  EXPECT_EQ(shapes.back(), "text 40,180 F800/FFFF \"fac is:\"");
  EXPECT_EQ(eeprom->bytes_programmed(), 0);
  // The numbers: taps 0 to 3 in four positions each, the ratio in three.
  auto px = screen.pixels();
  auto digit_at = [&](int x, int y, char ch) {
    const unsigned char* g = asc2_1608[ch - ' '];
    for (int col = 0; col < 8; ++col) {
      for (int row = 0; row < 16; ++row) {
        const bool ink = (g[col * 2 + row / 8] >> (7 - row % 8)) & 1;
        auto it = px.find({x + col, y + row});
        if (it == px.end() || it->second != (ink ? 0xF800u : 0xFFFFu)) return false;
      }
    }
    return true;
  };
  EXPECT_TRUE(digit_at(96, 180, ' '));
  EXPECT_TRUE(digit_at(104, 180, '9'));
  EXPECT_TRUE(digit_at(112, 180, '4'));
  EXPECT_TRUE(digit_at(64 + 8, 120, '1') && digit_at(64 + 16, 120, '1') && digit_at(64 + 24, 120, '9')) << "x2: 119";
  EXPECT_TRUE(digit_at(144 + 24, 160, '0') && digit_at(144, 160, ' ')) << "y4: 900";
}

TEST_F(CalibrationTest, EachPairTestFailsJustAboveItsHighBound) {
  // A ratio of about 1.051 in one test, the other two near 1: a window any
  // wider on its high side would take these taps, fit them and store them.
  const struct {
    const char* test;
    std::vector<Tap> taps;
  } cases[] = {
      {"edges top/bottom 1051/1000", {{100, 200}, {1151, 200}, {100, 1200}, {1100, 1200}}},
      {"edges left/right 1051/1000", {{100, 200}, {1100, 200}, {100, 1251}, {1100, 1200}}},
      {"diagonals 1450/1379", {{300, 200}, {1300, 200}, {250, 1200}, {1250, 1200}}},
  };
  for (const auto& c : cases) {
    board.reset();
    SetUp();
    screen.clear();
    taps(c.taps);
    TP_Adjust();  // then no tap: the time-out ends it
    EXPECT_TRUE(drew("text 40,180 F800/FFFF \"fac is:\"")) << c.test;
    EXPECT_TRUE(shows(96, 180, "105")) << c.test;
    EXPECT_FALSE(drew("text 35,110 F800/FFFF \"Touch Screen Adjust OK!\"")) << c.test;
    EXPECT_EQ(eeprom->bytes_programmed(), 0) << c.test;
  }
}

TEST_F(CalibrationTest, FactorsUpToJustBelowThreeInMagnitudeAreAcceptedAndThreeIsNot) {
  // Taps on a rectangle (every pair test passes) whose raw spans give the
  // factors 984 / dx and 560 / dy.
  const struct {
    int dx, dy;
    bool accepted;
  } cases[] = {
      {329, 700, true},    // 2.99
      {328, 700, false},   // 3.0
      {-329, 700, true},   // -2.99, a mirrored X
      {-328, 700, false},  // -3.0
      {800, 187, true},    // 2.995
      {800, 186, false},   // 3.01
      {800, -187, true},
      {800, -186, false},
  };
  for (const auto& c : cases) {
    board.reset();
    SetUp();
    screen.clear();
    tp_dev.touchtype = 0;  // as at reset: a rejected row exchanged the axes
    CMD_RDX = 0xD0;
    CMD_RDY = 0x90;
    const uint16_t x0 = 1000, y0 = 1000, x1 = static_cast<uint16_t>(x0 + c.dx), y1 = static_cast<uint16_t>(y0 + c.dy);
    taps({{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}});
    TP_Adjust();
    const std::string row = std::to_string(c.dx) + " " + std::to_string(c.dy);
    EXPECT_FALSE(drew("text 40,180 F800/FFFF \"fac is:\"")) << row << ": the pair tests pass";
    EXPECT_EQ(tp_dev.xfac, 984.0f / static_cast<float>(c.dx)) << row;
    EXPECT_EQ(tp_dev.yfac, 560.0f / static_cast<float>(c.dy)) << row;
    if (c.accepted) {
      EXPECT_EQ(eeprom->byte(53), 0x0A) << row;
      EXPECT_EQ(tp_dev.touchtype, 0) << row;
    } else {
      EXPECT_TRUE(drew("text 40,26 F800/FFFF \"TP Need readjust!\"")) << row;
      EXPECT_EQ(eeprom->bytes_programmed(), 0) << row;
      EXPECT_EQ(tp_dev.touchtype, 1) << row;
    }
  }
}

TEST_F(CalibrationTest, ReadOutOfZeroAndInfiniteRatios) {
  const struct {
    std::vector<Tap> taps;
    const char* shown;
  } cases[] = {
      {{{500, 500}, {500, 500}, {500, 500}, {500, 500}}, "  0"},  // 0 / 0
      {{{100, 200}, {900, 200}, {100, 900}, {100, 900}}, "999"},  // 800 / 0
      {{{100, 200}, {100, 200}, {100, 900}, {900, 900}}, "  0"},  // 0 / 800
  };
  for (const auto& c : cases) {
    board.reset();
    SetUp();
    screen.clear();
    taps(c.taps);
    TP_Adjust();
    auto px = screen.pixels();
    bool same = true;
    for (int i = 0; i < 3; ++i) {
      const unsigned char* g = asc2_1608[c.shown[i] - ' '];
      for (int col = 0; col < 8; ++col) {
        for (int row = 0; row < 16; ++row) {
          const bool ink = (g[col * 2 + row / 8] >> (7 - row % 8)) & 1;
          auto it = px.find({96 + 8 * i + col, 180 + row});
          same = same && it != px.end() && it->second == (ink ? 0xF800u : 0xFFFFu);
        }
      }
    }
    EXPECT_TRUE(same) << c.shown;
  }
}

TEST_F(CalibrationTest, PassingPairTestsWithAnImplausibleFactorAskToReadjust) {
  // 21/20 passes the pair tests, but 984 / 21 is far too large a factor.
  taps({{100, 200}, {121, 200}, {100, 900}, {120, 900}});
  TP_Adjust();
  EXPECT_TRUE(drew("text 40,26 F800/FFFF \"TP Need readjust!\""));
  EXPECT_FALSE(drew("text 40,180 F800/FFFF \"fac is:\""));
  EXPECT_EQ(tp_dev.touchtype, 1);
  EXPECT_EQ(CMD_RDX, 0x90);
  EXPECT_EQ(CMD_RDY, 0xD0);
  EXPECT_EQ(tp_dev.xfac, 984.0f / 21.0f) << "the rejected fit stays";
  EXPECT_EQ(eeprom->bytes_programmed(), 0);
}

TEST_F(CalibrationTest, InfiniteFactorExchangesTheAxesAndTheNextRoundSucceeds) {
  // A panel whose channel 5 runs down the screen: read as X it gives taps 0
  // and 1 the same X, an infinite factor.
  const std::vector<Tap> crosses = {{100, 100}, {100, 900}, {900, 100}, {900, 900}};
  taps(crosses);
  taps(crosses);
  TP_Adjust();
  EXPECT_TRUE(drew("text 40,26 F800/FFFF \"TP Need readjust!\""));
  EXPECT_EQ(tp_dev.touchtype, 1);
  EXPECT_EQ(tp_dev.xfac, 984.0f / 800.0f);
  EXPECT_EQ(tp_dev.yfac, 560.0f / 800.0f);
  EXPECT_EQ(eeprom->byte(52), 1);
  EXPECT_EQ(eeprom->byte(53), 0x0A);
  panel->touch(100, 900);  // cross 1
  TP_Scan(0);
  EXPECT_EQ(tp_dev.x[0], 1004);
  EXPECT_EQ(tp_dev.y[0], 20);
}

TEST_F(CalibrationTest, TimesOutAfter1001PollCyclesWithoutATap) {
  tp_dev.xfac = 5.0f;
  tp_dev.xoff = 7;
  const uint64_t t0 = board.now();
  TP_Adjust();
  const double s = vb::cycles_to_s(board.now() - t0);
  EXPECT_GE(s, 10.01);
  EXPECT_LT(s, 10.02);
  // No valid block: the record keeps what the attempt left.
  EXPECT_EQ(tp_dev.xfac, 0.0f);
  EXPECT_EQ(tp_dev.xoff, 7);
  EXPECT_EQ(eeprom->bytes_programmed(), 0);
}

TEST_F(CalibrationTest, TimeOutReloadsAValidStoredBlock) {
  // 0.1 and -20 on both axes, touchtype 1.
  const uint8_t b[14] = {0x80, 0x96, 0x98, 0x00, 0x80, 0x96, 0x98, 0x00, 0xEC, 0xFF, 0xEC, 0xFF, 0x01, 0x0A};
  for (int i = 0; i < 14; ++i) eeprom->set_byte(40 + i, b[i]);
  TP_Adjust();
  EXPECT_EQ(tp_dev.xfac, 10000000.0f / 100000000.0f);
  EXPECT_EQ(tp_dev.yoff, -20);
  EXPECT_EQ(tp_dev.touchtype, 1);
  EXPECT_EQ(CMD_RDX, 0x90);
}

TEST_F(CalibrationTest, BlockWithoutTheMarkerChangesNothing) {
  for (uint8_t marker : {0x00, 0x0B, 0xFF, 0x8A}) {
    for (int a = 40; a < 53; ++a) eeprom->set_byte(a, 0x11);
    eeprom->set_byte(53, marker);
    tp_dev.xfac = 2.5f;
    tp_dev.touchtype = 0;
    CMD_RDX = 0x12;
    CMD_RDY = 0x34;
    EXPECT_EQ(TP_Get_Adjdata(), 0) << int(marker);
    EXPECT_EQ(tp_dev.xfac, 2.5f);
    EXPECT_EQ(CMD_RDX, 0x12);
    EXPECT_EQ(CMD_RDY, 0x34);
  }
  // Reading a block checks the marker first.
  eeprom->clear_log();
  TP_Get_Adjdata();
  EXPECT_EQ(eeprom->log_text(), "S A0+ 35+ S A1+ 8A- P");
}

TEST_F(CalibrationTest, SaveWritesTheMarkerLastAndTruncatesTheFactors) {
  tp_dev.xfac = -0.123456789f;
  tp_dev.yfac = 2.0f;
  tp_dev.xoff = -1;
  tp_dev.yoff = 300;
  tp_dev.touchtype = 1;
  eeprom->clear_log();
  TP_Save_Adjdata();
  EXPECT_EQ(eeprom->bytes_programmed(), 14);
  // One byte a transaction, the marker's last.
  const std::string log = eeprom->log_text();
  EXPECT_EQ(log.substr(log.size() - 13), "A0+ 35+ 0A+ P");
  const int32_t x = static_cast<int32_t>(eeprom->byte(40) | eeprom->byte(41) << 8 | eeprom->byte(42) << 16 |
                                         eeprom->byte(43) << 24);
  EXPECT_EQ(x, static_cast<int32_t>(-0.123456789f * 100000000.0f));
  EXPECT_EQ(eeprom->byte(48), 0xFF);
  EXPECT_EQ(eeprom->byte(49), 0xFF);
  EXPECT_EQ(eeprom->byte(50), 0x2C);
  EXPECT_EQ(eeprom->byte(51), 0x01);
  EXPECT_EQ(eeprom->byte(52), 1);
  EXPECT_EQ(TP_Get_Adjdata(), 1);
  EXPECT_EQ(tp_dev.yfac, 2.0f);
  EXPECT_EQ(tp_dev.xoff, -1);
}

TEST_F(CalibrationTest, MirroredAxisPassesWithANegativeFactorAndMapsThroughIt) {
  // Channel 5 falls from left to right: taps 1 and 3 have the smaller raw X.
  const std::vector<Tap> mirrored = {{900, 200}, {100, 200}, {900, 900}, {100, 900}};
  taps(mirrored);
  TP_Adjust();
  EXPECT_EQ(tp_dev.xfac, 984.0f / -800.0f);
  EXPECT_EQ(tp_dev.touchtype, 0) << "no readjust";
  EXPECT_FALSE(drew("text 40,26 F800/FFFF \"TP Need readjust!\""));
  EXPECT_EQ(eeprom->byte(53), 0x0A);
  const int centres[4][2] = {{20, 20}, {1004, 20}, {20, 580}, {1004, 580}};
  for (int i = 0; i < 4; ++i) {
    panel->touch(mirrored[i].ch5, mirrored[i].ch1);
    TP_Scan(0);
    EXPECT_EQ(tp_dev.x[0], centres[i][0]) << i;
    EXPECT_EQ(tp_dev.y[0], centres[i][1]) << i;
  }
}

TEST_F(CalibrationTest, PairTestWithBothDistancesZeroPassesAfterTheFirst) {
  // Taps 2 and 3 on taps 0 and 1: the top and bottom edges agree, the left
  // and right edges are both 0 (ratio not a number, which no bound rejects),
  // the diagonals agree. The fit then divides by a zero Y span: readjust.
  taps({{100, 200}, {900, 200}, {100, 200}, {900, 200}});
  TP_Adjust();
  EXPECT_FALSE(drew("text 40,180 F800/FFFF \"fac is:\"")) << "no pair test failed";
  EXPECT_TRUE(drew("text 40,26 F800/FFFF \"TP Need readjust!\""));
  EXPECT_EQ(tp_dev.xfac, 984.0f / 800.0f);
  EXPECT_TRUE(std::isinf(tp_dev.yfac));
  EXPECT_EQ(tp_dev.touchtype, 1);
  EXPECT_EQ(eeprom->bytes_programmed(), 0);
}
