// The resistive path and the four-point calibration, against the converter
// model and the EEPROM model.
#include <cmath>
#include <memory>

#include "24cxx.h"
#include "stm32f4xx_gpio.h"
#include "stm32f4xx_rcc.h"
#include "tp_convert.h"
#include "touch_fixture.h"
#include "vboard/at24cxx_model.h"
#include "vboard/resistive_model.h"

// Drives the resistive touch path from single conversions up to whole scans by feeding chosen
// converter values and checking what comes out. A value passes through the five-sample filter,
// then the comparison of two readings, then the optional calibration, and ends in tp_dev. The
// fixture sets up the converter pins and attaches a new panel model for each test. Scan results
// depend on what earlier scans left in tp_dev, so the order of calls inside a test matters. The
// float conversions are checked separately, without a board.
class ResistiveTest : public TouchTest {
 protected:
  std::unique_ptr<vb::ResistiveModel> panel;
  void SetUp() override {
    TouchTest::SetUp();
    set_up_converter_pins();
    panel = std::make_unique<vb::ResistiveModel>();
  }
  // Supplies one full coordinate reading: five samples per axis, all equal, so the filter returns
  // exactly x and y. Call it twice to feed one TP_Read_XY2.
  void queue_reading(uint16_t x, uint16_t y) {
    panel->queue(0xD0, {x, x, x, x, x});
    panel->queue(0x90, {y, y, y, y, y});
  }
};

TEST_F(ResistiveTest, OneConversionClocksTheCommandAndTakesTwelveBits) {
  board.record_pins(true);
  // 0xABC has three different digits and 0x801 sets both end bits, so a shifted or lost bit
  // changes the result.
  for (uint16_t v : {0x000, 0xABC, 0xFFF, 0x801}) {
    panel->set_values(v, 0);
    panel->clear_conversions();
    EXPECT_EQ(TP_Read_AD(0xD0), v);
    ASSERT_EQ(panel->conversions().size(), 1u);
    EXPECT_EQ(panel->conversions()[0].cmd, 0xD0);
  }
  // Deselected afterwards, with the clock left high.
  EXPECT_EQ(board.level(vb::Port::C, 13), 1);
  EXPECT_EQ(board.level(vb::Port::B, 0), 1);
  // 8 command clocks, the busy clock and 16 data clocks per conversion.
  int rising = 0;
  // Port 1, pin 0 is B0, the clock line whose idle level is checked above.
  for (const auto& c : board.pin_changes()) rising += (c.port == 1 && c.pin == 0 && c.level == 1);
  EXPECT_EQ(rising, 4 * 25);
}

TEST_F(ResistiveTest, FilterDropsTheExtremesAndTruncatesTheMean) {
  // Sorted: 100, 101, 102, 104, 900. Without both ends, 307 / 3 = 102.33, which truncates to 102.
  panel->queue(0xD0, {100, 900, 102, 104, 101});
  EXPECT_EQ(TP_Read_XOY(0xD0), 102);
  panel->queue(0x90, {4095, 4095, 4095, 4095, 4095});
  EXPECT_EQ(TP_Read_XOY(0x90), 4095) << "the sum of three fits 16 bits";
}

TEST_F(ResistiveTest, DoubleReadingAcceptsADifferenceOf49AndRejects50) {
  const struct {
    uint16_t x1, y1, x2, y2;
    bool accepted;
  } cases[] = {
      {1000, 2000, 1049, 2000, true}, {1049, 2000, 1000, 1951, true}, {1000, 2000, 1050, 2000, false},
      {1000, 2000, 1000, 2050, false}, {1050, 2000, 1000, 2000, false},
  };
  for (const auto& c : cases) {
    queue_reading(c.x1, c.y1);
    queue_reading(c.x2, c.y2);
    u16 x = 7, y = 8;
    EXPECT_EQ(TP_Read_XY2(&x, &y), c.accepted ? 1 : 0) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    // An accepted pair gives the truncated mean, (1000 + 1049) / 2 = 1024; a rejected pair must
    // leave the caller's 7 and 8 untouched.
    EXPECT_EQ(x, c.accepted ? (c.x1 + c.x2) / 2 : 7);
    EXPECT_EQ(y, c.accepted ? (c.y1 + c.y2) / 2 : 8);
  }
}

TEST_F(ResistiveTest, ScanFollowsPressAndReleaseInRawMode) {
  panel->touch(1234, 2345);
  panel->clear_conversions();
  EXPECT_EQ(TP_Scan(1), 0x80);
  // Two readings of two axes with five samples each.
  EXPECT_EQ(panel->conversions().size(), 20u);
  // 0x80 means pressed and 0x40 marks a caught press; release drops only the first.
  EXPECT_EQ(tp_dev.sta, 0xC0);
  EXPECT_EQ(tp_dev.x[0], 1234);
  EXPECT_EQ(tp_dev.y[0], 2345);
  EXPECT_EQ(tp_dev.x[4], 1234) << "press-down point";
  panel->set_values(1240, 2350);
  EXPECT_EQ(TP_Scan(1), 0x80);
  EXPECT_EQ(tp_dev.x[0], 1240);
  EXPECT_EQ(tp_dev.x[4], 1234) << "taken only at the start of the press";

  panel->release();
  panel->clear_conversions();
  EXPECT_EQ(TP_Scan(1), 0);
  EXPECT_EQ(panel->conversions().size(), 0u) << "an untouched scan reads the pen line only";
  EXPECT_EQ(tp_dev.sta, 0x40);
  // The first scan after release keeps the last point; only the second one clears it.
  EXPECT_EQ(tp_dev.x[0], 1240);
  EXPECT_EQ(TP_Scan(1), 0);
  EXPECT_EQ(tp_dev.sta, 0x40);
  EXPECT_EQ(tp_dev.x[0], 0xFFFF);
  EXPECT_EQ(tp_dev.y[0], 0xFFFF);
  EXPECT_EQ(tp_dev.x[4], 0);
  EXPECT_EQ(tp_dev.y[4], 0);

  // A press whose double reading is rejected still starts, with the old point.
  queue_reading(1000, 1000);
  // The x values differ by 100, so the pair is refused; queued samples are used before the values
  // set by touch().
  queue_reading(1100, 1000);
  tp_dev.sta = 0;
  panel->touch(1000, 1000);
  EXPECT_EQ(TP_Scan(1), 0x80);
  EXPECT_EQ(tp_dev.sta, 0xC0);
  EXPECT_EQ(tp_dev.x[0], 0xFFFF);
  EXPECT_EQ(tp_dev.x[4], 0xFFFF);
}

TEST_F(ResistiveTest, CalibratedScanMapsInSinglePrecisionAndClampsNegativeToZero) {
  // First point: 0.25 x 2000 - 10 = 490 and -0.5 x 100 + 600 = 550.
  tp_dev.xfac = 0.25f;
  tp_dev.xoff = -10;
  tp_dev.yfac = -0.5f;  // a mirrored axis
  tp_dev.yoff = 600;
  panel->touch(2000, 100);
  TP_Scan(0);
  EXPECT_EQ(tp_dev.x[0], 490);
  EXPECT_EQ(tp_dev.y[0], 550);
  panel->set_values(20, 1300);
  TP_Scan(0);
  EXPECT_EQ(tp_dev.x[0], 0) << "0.25 x 20 - 10 is negative";
  // -0.5 x 1300 + 600 = -50, clamped as well.
  EXPECT_EQ(tp_dev.y[0], 0);
  EXPECT_EQ(tp_dev.x[4], 490) << "press-down point in screen pixels";
}

TEST_F(ResistiveTest, TouchtypeExchangesTheAxisCommands) {
  panel->touch(111, 222);  // channel 5, channel 1
  u16 x = 0, y = 0;
  TP_Read_XY(&x, &y);
  EXPECT_EQ(x, 111);
  EXPECT_EQ(y, 222);
  // With the commands exchanged, the same panel values land in the opposite coordinates.
  CMD_RDX = 0x90;
  CMD_RDY = 0xD0;
  TP_Read_XY(&x, &y);
  EXPECT_EQ(x, 222);
  EXPECT_EQ(y, 111);
}

TEST(FloatConversions, TruncateSaturateAndGiveZeroForNaN) {
  const float inf = INFINITY;
  EXPECT_EQ(tp_float_to_s32(2.99f), 2);
  EXPECT_EQ(tp_float_to_s32(-2.99f), -2);
  EXPECT_EQ(tp_float_to_s32(inf), INT32_MAX);
  EXPECT_EQ(tp_float_to_s32(-inf), INT32_MIN);
  EXPECT_EQ(tp_float_to_s32(3e9f), INT32_MAX);
  // Exactly the lowest 32-bit value, so it converts without saturating.
  EXPECT_EQ(tp_float_to_s32(-2147483648.0f), INT32_MIN);
  EXPECT_EQ(tp_float_to_s32(NAN), 0);
  EXPECT_EQ(tp_float_to_u32(-0.9f), 0u);
  EXPECT_EQ(tp_float_to_u32(-5.0f), 0u);
  // Above 65535, so a result cut to 16 bits would show.
  EXPECT_EQ(tp_float_to_u32(70000.7f), 70000u);
  EXPECT_EQ(tp_float_to_u32(inf), UINT32_MAX);
  EXPECT_EQ(tp_float_to_u32(NAN), 0u);
  EXPECT_EQ(tp_double_to_u32(94.99999), 94u);
  EXPECT_EQ(tp_double_to_u32(1e300), UINT32_MAX);
  EXPECT_EQ(tp_double_to_u32(-NAN), 0u);
}
