// The 480x272 module in the test process: the resistive touch start-up with
// its first-start calibration, the glyph bounds of the 320 x 240 touch screen,
// the colour test Show, and the image's main up to its first key wait, on the
// controller model, the resistive panel, the GT9147 and the EEPROM.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "board_fixture.h"
#include "delay.h"
#include "hostbus.h"
#include "key.h"
#include "qx560_lib.h"
#include "stm32f4xx.h"
#include "touch.h"
#include "vboard/at24cxx_model.h"
#include "vboard/gt9147_model.h"
#include "vboard/qx560.h"
#include "vboard/resistive_model.h"
#include "vboard/script.h"

int firmware_main();
void Show(void);

namespace {

struct Raw {
  uint16_t x, y;  // converter channels 5 and 1 (X and Y with touchtype 0)
};

// Crosses (20, 20), (300, 20), (20, 220), (300, 220) at raw = 10 x pixel + 200.
const std::vector<Raw> kGoodTaps = {{400, 400}, {3200, 400}, {400, 2400}, {3200, 2400}};
// xfac = yfac = 0.1 (x 100000000 = 10000000 = 0x00989680), offsets -20,
// touchtype 0, marker 0x0A.
const std::vector<uint8_t> kGoodBlock = {0x80, 0x96, 0x98, 0x00, 0x80, 0x96, 0x98,
                                         0x00, 0xEC, 0xFF, 0xEC, 0xFF, 0x00, 0x0A};

// The same taps as run-script steps, from 100 ms after reset.
// The calibration screen is up once the controller bring-up (about 1.1 s of
// board time) is done.
const char* const kTapScript =
    "wait 1500 ms\n"
    "pen 400 400\nwait 60 ms\npen up\nwait 140 ms\n"
    "pen 3200 400\nwait 60 ms\npen up\nwait 140 ms\n"
    "pen 400 2400\nwait 60 ms\npen up\nwait 140 ms\n"
    "pen 3200 2400\nwait 60 ms\npen up\n";

}  // namespace

class Module480Test : public BoardTest {
 protected:
  std::unique_ptr<vb::Qx560> ctl;
  std::unique_ptr<vb::ResistiveModel> pen;
  std::unique_ptr<vb::Gt9147Model> gt;
  std::unique_ptr<vb::At24cxxModel> eeprom;

  void SetUp() override {
    BoardTest::SetUp();
    vb::Qx560Options o;
    o.reset_width = 480;
    o.reset_height = 272;
    ctl = std::make_unique<vb::Qx560>(o);
    ctl->attach(board);
    pen = std::make_unique<vb::ResistiveModel>();
    gt = std::make_unique<vb::Gt9147Model>();
    eeprom = std::make_unique<vb::At24cxxModel>();
  }

  // What the image's main has done before the touch start-up.
  void bring_up() {
    delay_init(168);
    KEY_Init();
    Parallel_Init();
    QX560_Init();
  }
  // Pen taps from `start`: down 60 ms with the tap's raw values, up 140 ms.
  void taps(const std::vector<Raw>& list, uint64_t start) {
    uint64_t t = start;
    for (const Raw& r : list) {
      vb::ResistiveModel* p = pen.get();
      board.schedule(t, [p, r] { p->touch(r.x, r.y); });
      board.schedule(t + vb::ms_to_cycles(60), [p] { p->release(); });
      t += vb::ms_to_cycles(200);
    }
  }
  std::vector<uint8_t> block() const {
    std::vector<uint8_t> b;
    for (int a = 40; a <= 53; ++a) b.push_back(eeprom->byte(a));
    return b;
  }
  // Runs the image's main under a run script until the script stops it.
  vb::StopRun run_main(const std::string& script, vb::ScriptHooks hooks = {}) {
    hooks.pen = [this](bool down, int x, int y) {
      if (down) {
        pen->touch(static_cast<uint16_t>(x), static_cast<uint16_t>(y));
      } else {
        pen->release();
      }
    };
    vb::ScriptEngine engine(board, vb::parse_script(script), hooks);
    vb::StopRun stop{vb::StopRun::Why::Fault, "main returned"};
    runs_to_stop(
        [&] {
          engine.start();
          firmware_main();
        },
        &stop);
    return stop;
  }
};

// ---------------------------------------------------------------- touch start-up

TEST_F(Module480Test, FirstStartWithFourConsistentTapsCalibratesAndStoresTheBlockTwice) {
  bring_up();
  taps(kGoodTaps, board.now() + vb::ms_to_cycles(100));
  EXPECT_EQ(TP_Init(), 1);
  EXPECT_EQ(block(), kGoodBlock);
  // Once by the calibration, once more by the start-up.
  EXPECT_EQ(eeprom->bytes_programmed(), 28);
  // Reloaded from the block.
  EXPECT_EQ(tp_dev.xfac, 10000000.0f / 100000000.0f);
  EXPECT_EQ(tp_dev.yfac, 10000000.0f / 100000000.0f);
  EXPECT_EQ(tp_dev.xoff, -20);
  EXPECT_EQ(tp_dev.yoff, -20);
  EXPECT_EQ(tp_dev.touchtype, 0);
  // The record keeps its resistive operations.
  EXPECT_EQ(tp_dev.scan, &TP_Scan);
  EXPECT_EQ(tp_dev.adjust, &TP_Adjust);
  // Ten conversions for the reading at start-up come first: five X, five Y.
  const auto& conv = pen->conversions();
  ASSERT_GE(conv.size(), 10u);
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(conv[i].cmd, i < 5 ? 0xD0 : 0x90) << i;
}

TEST_F(Module480Test, LaterStartLoadsTheBlockAndLeavesTheScreenAlone) {
  for (int a = 0; a < 14; ++a) eeprom->set_byte(40 + a, kGoodBlock[static_cast<size_t>(a)]);
  bring_up();
  const uint64_t shapes = ctl->shapes_drawn(), chars = ctl->characters_drawn();
  taps(kGoodTaps, board.now() + vb::ms_to_cycles(100));  // nobody looks at them
  const uint64_t t0 = board.now();
  EXPECT_EQ(TP_Init(), 0);
  EXPECT_LT(vb::cycles_to_s(board.now() - t0), 0.05);
  EXPECT_EQ(ctl->shapes_drawn(), shapes);
  EXPECT_EQ(ctl->characters_drawn(), chars);
  EXPECT_EQ(ctl->reg(0x12) & 0x40, 0);  // the display output is still off
  EXPECT_EQ(eeprom->bytes_programmed(), 0);
  EXPECT_EQ(tp_dev.xoff, -20);
  EXPECT_EQ(tp_dev.xfac, 0.1f);
  // The converter's pins: PEN and DOUT inputs, TCLK, TCS and TDIN push-pull
  // outputs at 100 MHz, all with pull-up.
  const struct {
    GPIO_TypeDef* port;
    int pin;
    uint32_t mode;
  } pins[] = {{GPIOB, 1, 0}, {GPIOB, 2, 0}, {GPIOB, 0, 1}, {GPIOC, 13, 1}, {GPIOF, 11, 1}};
  for (const auto& p : pins) {
    const int sh = 2 * p.pin;
    EXPECT_EQ((static_cast<uint32_t>(p.port->MODER) >> sh) & 3u, p.mode) << p.pin;
    EXPECT_EQ((static_cast<uint32_t>(p.port->PUPDR) >> sh) & 3u, 1u) << p.pin;
    if (p.mode == 1) {  // speed and output type apply to outputs only
      EXPECT_EQ((static_cast<uint32_t>(p.port->OSPEEDR) >> sh) & 3u, 3u) << p.pin;
      EXPECT_EQ((static_cast<uint32_t>(p.port->OTYPER) >> p.pin) & 1u, 0u) << p.pin;
    }
  }
}

TEST_F(Module480Test, FirstStartWithoutATapTimesOutAfterAboutTenSecondsAndStoresZeros) {
  bring_up();
  const uint64_t t0 = board.now();
  EXPECT_EQ(TP_Init(), 1);
  const double s = vb::cycles_to_s(board.now() - t0);
  // 1001 poll cycles of 10 ms, then one save of 14 bytes at 10 ms each.
  EXPECT_GT(s, 10.1);
  EXPECT_LT(s, 10.5);
  const std::vector<uint8_t> zeros = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0A};
  EXPECT_EQ(block(), zeros);
  EXPECT_EQ(eeprom->bytes_programmed(), 14);
  EXPECT_EQ(tp_dev.xfac, 0.0f);
  EXPECT_EQ(tp_dev.yfac, 0.0f);
}

TEST_F(Module480Test, CalibrationScreensAreShownAndStayInsideTheTopLeft320x240) {
  bring_up();
  // Three good taps and a fourth far off: the pair test fails, the read-out
  // of the four taps is drawn and the calibration starts again at cross 0,
  // then times out.
  taps({{400, 400}, {3200, 400}, {400, 2400}, {2000, 3000}}, board.now() + vb::ms_to_cycles(100));
  EXPECT_EQ(TP_Init(), 1);
  // The operator saw it: the output is on, the main window the canvas.
  EXPECT_NE(ctl->reg(0x12) & 0x40, 0);
  const vb::RgbImage panel = ctl->render_panel();
  ASSERT_EQ(panel.width, 480);
  ASSERT_EQ(panel.height, 272);
  int red_readout = 0;
  for (int y = 0; y < 272; ++y) {
    for (int x = 0; x < 480; ++x) {
      const uint32_t c = panel.get(x, y);
      if (x >= 320 || y >= 240) {
        ASSERT_EQ(c, 0u) << "drawn outside the touch screen at " << x << "," << y;
      } else {
        ASSERT_TRUE(c == 0xFFFFFF || c == 0xFF0000) << "at " << x << "," << y;
        if (c == 0xFF0000 && y >= 100 && y < 200) ++red_readout;
      }
    }
  }
  EXPECT_GT(red_readout, 100);                // the read-out rows 100 to 180
  EXPECT_EQ(panel.get(20, 20), 0xFF0000u);    // cross 0 again
  EXPECT_EQ(panel.get(300, 20), 0xFFFFFFu);   // cross 1 wiped
  EXPECT_EQ(panel.get(300, 220), 0xFFFFFFu);  // cross 3 wiped
}

TEST_F(Module480Test, GlyphsStopAtTheEdgesOfTheTouchScreen) {
  bring_up();
  // Mode 0 paints every cell pixel (red or white), so what was reached shows.
  const struct {
    int x, y;
    int x_end, y_end;  // one past the last column and row drawn
  } cases[] = {
      {10, 232, 11, 240},   // first column rows 232 to 239, then stop
      {316, 100, 320, 116}, // columns 316 to 319, all 16 rows
      {100, 100, 108, 116}, // inside: the whole 8 x 16 cell
  };
  for (const auto& c : cases) {
    LCD_ShowChar(static_cast<u16>(c.x), static_cast<u16>(c.y), '8', 16, 0);
    for (int y = c.y - 2; y < c.y + 20; ++y) {
      for (int x = c.x - 2; x < c.x + 12; ++x) {
        const bool inside = x >= c.x && x < c.x_end && y >= c.y && y < c.y_end;
        EXPECT_EQ(ctl->canvas_pixel(x, y) != 0, inside) << "glyph at " << c.x << "," << c.y << ": " << x << "," << y;
      }
    }
  }
}

// ---------------------------------------------------------------- Show

TEST_F(Module480Test, ShowFillsWithTheLowSixteenBitsOfItsColours) {
  bring_up();
  std::vector<uint32_t> seen;
  vb::ScriptHooks hooks;
  hooks.save = [&](const std::string&) {
    seen.push_back(ctl->canvas_pixel(0, 0));
    seen.push_back(ctl->canvas_pixel(479, 271));
  };
  vb::ScriptEngine engine(board, vb::parse_script("wait key\nsave a\npress KEY1\nwait key\nsave b\npress KEY1\n"
                                                  "wait key\nsave c\nstop\n"),
                          hooks);
  vb::StopRun stop{vb::StopRun::Why::Fault, ""};
  ASSERT_TRUE(runs_to_stop(
      [&] {
        engine.start();
        Show();
      },
      &stop));
  EXPECT_EQ(stop.why, vb::StopRun::Why::Done) << stop.reason;
  // 0xFF0000, 0x00FF00, 0x0000FF reach the fill as 0x0000, 0xFF00, 0x00FF.
  EXPECT_EQ(seen, (std::vector<uint32_t>{0x0000, 0x0000, 0xFF00, 0xFF00, 0x00FF, 0x00FF}));
  EXPECT_NE(ctl->reg(0x10) & 0x08, 0);  // main window in 24 bits per pixel
}

// ---------------------------------------------------------------- main

TEST_F(Module480Test, StartUpCalibratesAndStartsTheGt9147BeforeThePwmAndPrintsOnlyItsLines) {
  int programmed_at_pwm = -1;
  std::string console_at_pwm;
  board.set_bus_observer([&](const vb::BusCycle& c) {
    if (programmed_at_pwm < 0 && c.kind == vb::BusKind::CmdWrite && c.value >= 0x84 && c.value <= 0x8F) {
      programmed_at_pwm = eeprom->bytes_programmed();
      console_at_pwm = board.console_text();
    }
  });
  const vb::StopRun stop = run_main(std::string(kTapScript) + "wait key\nstop\n");
  board.set_bus_observer(nullptr);
  EXPECT_EQ(stop.why, vb::StopRun::Why::Done) << stop.reason;
  // The calibration with both saves, then the GT9147 start-up, then PWM1.
  EXPECT_EQ(programmed_at_pwm, 28);
  EXPECT_EQ(console_at_pwm, "CTP ID:9147\r\nDefault Ver:0x41\r\n");
  EXPECT_EQ(board.console_text(), "CTP ID:9147\r\nDefault Ver:0x41\r\n");
  EXPECT_EQ(block(), kGoodBlock);
}

TEST_F(Module480Test, PwmRampOfFiftyStepsBetweenFullDutySettings) {
  const vb::StopRun stop = run_main(std::string(kTapScript) + "wait key\nstop\n");
  EXPECT_EQ(stop.why, vb::StopRun::Why::Done) << stop.reason;
  // One entry per QX560_PWM1_Init: the compare buffer takes effect with its
  // high byte (0x8D).
  std::vector<int> compare;
  std::vector<uint64_t> when;
  for (const vb::PwmLogEntry& e : ctl->pwm_log()) {
    if (e.reg != 0x8D) continue;
    compare.push_back(e.timer[1].compare);
    when.push_back(e.time);
    EXPECT_EQ(e.timer[1].count, 100);
  }
  std::vector<int> want = {100};
  for (int i = 0; i < 50; ++i) want.push_back(i + i % 2);
  want.push_back(100);
  EXPECT_EQ(compare, want);
  ASSERT_EQ(when.size(), want.size());
  // 100 ms a step; the last ramp step is followed by full duty 100 ms later.
  for (size_t k = 2; k < when.size(); ++k) {
    EXPECT_NEAR(vb::cycles_to_s(when[k] - when[k - 1]), 0.100, 0.002) << k;
  }
  EXPECT_EQ(ctl->pwm(1).compare, 100);
  EXPECT_TRUE(ctl->pwm(1).running);
}

TEST_F(Module480Test, RegistersAfterTheBringUpAndTheFrameSetUp) {
  const vb::StopRun stop = run_main(std::string(kTapScript) + "wait key\nstop\n");
  EXPECT_EQ(stop.why, vb::StopRun::Why::Done) << stop.reason;
  const struct {
    uint8_t first;
    std::vector<uint8_t> values;
  } expected[] = {
      {0x05, {0x4A, 0x09, 0x0A, 0x12, 0x0A, 0x12}},  // PLLs: 9, 18, 18 MHz
      {0x14, {0x3B, 0x00, 0x03, 0x03, 0x00, 0x00, 0x0F, 0x01, 0x0B, 0x00, 0x07, 0x03}},  // timing
      {0xE0, {0x20, 0x03, 0x8C, 0x00, 0x01}},        // SDRAM, refresh 140
      {0x20, {0x00, 0x00, 0x00, 0x00, 0xE0, 0x01}},  // main image at 0, 480 wide
      {0x50, {0x00, 0x00, 0x00, 0x00, 0xE0, 0x01}},  // canvas at 0, 480 wide
      {0x56, {0x00, 0x00, 0x00, 0x00, 0xE0, 0x01, 0x10, 0x01}},  // active window (0, 0) 480 x 272
  };
  for (const auto& e : expected) {
    for (size_t i = 0; i < e.values.size(); ++i) {
      const uint8_t r = static_cast<uint8_t>(e.first + i);
      EXPECT_EQ(ctl->reg(r), e.values[i]) << "register 0x" << std::hex << int(r);
    }
  }
  EXPECT_EQ(ctl->reg(0x12) & 0xC0, 0x40);  // rising pixel-clock edge, display on
  EXPECT_EQ(ctl->reg(0x13) & 0xE0, 0x60);  // HSYNC low, VSYNC high, DE low active
  EXPECT_EQ(ctl->reg(0x10) & 0x0C, 0x04);  // main window 16 bits per pixel
  EXPECT_EQ(SCLK, 9);
  EXPECT_EQ(MCLK, 18);
  EXPECT_EQ(CCLK, 18);
}
