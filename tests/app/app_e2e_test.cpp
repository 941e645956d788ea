// firmware_1024x600 end to end: the default run's console and frames, checks a
// person would make on those frames, and how the runner handles a run without
// a touch controller, a script that stops pressing KEY1, and bad input.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "image_run.h"
#include "vboard/png.h"

namespace fs = std::filesystem;

namespace {

using namespace image_run;

// Every test runs in a process of its own, in parallel with the others: each
// gets folders of its own.
std::string test_name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

RunResult run_named(const std::string& what, const std::string& args, const std::string& script = "") {
  return run_image(test_name() + "-" + what, args, script);
}

// The default run happens once per test process.
const RunResult& default_run() {
  static const RunResult r = run_named("default", "");
  return r;
}

vb::RgbImage frame(const std::string& name) { return read_frame(default_run().out, name); }

const char* const kFrames[] = {"01-red",      "02-green",      "03-blue",     "04-black",     "05-white",
                               "06-grey",     "07-circles",    "08-grey-bars", "09-checkerboard", "10-picture",
                               "11-touch-test", "12-strokes", "13-cleared",  "14-drawn-again", "final"};

}  // namespace

TEST(DefaultRun, EndsByItsScriptWithEveryFrameAndASummary) {
  const RunResult& r = default_run();
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string summary = read_file(r.out / "summary.txt");
  EXPECT_NE(summary.find("result: ok"), std::string::npos) << summary;
  EXPECT_NE(summary.find("key waits: 10"), std::string::npos) << summary;
  EXPECT_NE(summary.find("touch test reached: yes"), std::string::npos) << summary;
  for (const char* f : kFrames) EXPECT_TRUE(fs::exists(r.out / (std::string(f) + ".png"))) << f;
  // Progress names the steps on standard error.
  EXPECT_NE(r.err.find("key wait 10"), std::string::npos);
  EXPECT_NE(r.err.find("touch test started"), std::string::npos);
}

TEST(DefaultRun, ConsoleLogIsTheStartUpSequenceByteForByte) {
  const std::string log = read_file(default_run().out / "console.log");
  const std::string expected =
      "Parallel_Init ok:\r\n"
      // right after the hardware reset: FIFOs empty, nothing set up
      "Status:0x50\r\n"
      "R01h:0x0\r\n"
      // after the panel set-up: SDRAM ready; 0x01 = PLL on, 16-bit TFT, 16-bit host bus
      "Status:0x54\r\n"
      "R01h:0x91\r\n"
      "QX560_Init ok:\r\n"
      "CTP ID:3003\r\n"
      "Status:0x54\r\n"
      "R01h:0x91\r\n";
  EXPECT_EQ(log, expected);
}

TEST(DefaultRun, FramesEqualTheirReferences) {
  for (const char* f : kFrames) {
    const vb::RgbImage img = frame(f);
    const std::string ref = std::string(FW_REF_DIR) + "/" + f + ".png";
    const std::string diff = (default_run().out / (std::string(f) + "_diff.png")).string();
    const vb::ImageCompare c = vb::compare_with_reference(img, ref, diff);
    EXPECT_TRUE(c.equal) << f << ": " << c.message;
  }
}

TEST(DefaultRun, SixFullScreenColours) {
  for (const auto& s : kSixScreens) {
    const vb::RgbImage img = frame(s.name);
    ASSERT_EQ(img.width, 1024);
    ASSERT_EQ(img.height, 600);
    EXPECT_EQ(rect_is(img, 0, 0, 1023, 599, s.colour), "") << s.name;
  }
}

TEST(DefaultRun, FourCirclesInsideTheFrame) {
  const vb::RgbImage img = frame("07-circles");
  // The frame on the panel's edge.
  EXPECT_EQ(rect_is(img, 0, 0, 1023, 0, 0xF800), "");
  EXPECT_EQ(rect_is(img, 0, 599, 1023, 599, 0xF800), "");
  EXPECT_EQ(rect_is(img, 0, 0, 0, 599, 0xF800), "");
  EXPECT_EQ(rect_is(img, 1023, 0, 1023, 599, 0xF800), "");
  // Each circle: its points at radius 29 on the axes in its colour, its
  // centre and the ring just inside white. The circles 30 pixels in from the
  // right and bottom edges reach the last column or row, where the frame,
  // drawn after them, covers their outermost point.
  const struct {
    int x, y;
    uint16_t c;
  } circles[] = {{30, 30, 0xF800}, {30, 570, 0x001F}, {994, 570, 0x07E0}, {994, 30, 0xFFE0}};
  for (const auto& c : circles) {
    const int pts[4][2] = {{c.x - 29, c.y}, {c.x + 29, c.y}, {c.x, c.y - 29}, {c.x, c.y + 29}};
    for (const auto& p : pts) {
      const uint16_t want = (p[0] == 1023 || p[1] == 599) ? 0xF800 : c.c;
      EXPECT_EQ(px565(img, p[0], p[1]), want) << "circle at " << c.x << "," << c.y << " point " << p[0] << "," << p[1];
    }
    EXPECT_EQ(px565(img, c.x, c.y), 0xFFFF);
    EXPECT_EQ(px565(img, c.x - 27, c.y), 0xFFFF);
    EXPECT_EQ(px565(img, c.x + 27, c.y), 0xFFFF);
    // Nothing of the circles on the top and left edges: only the frame.
    EXPECT_EQ(px565(img, c.x, 0), 0xF800);
    EXPECT_EQ(px565(img, 0, c.y), 0xF800);
  }
  // Between the circles: white.
  EXPECT_EQ(rect_is(img, 70, 1, 950, 598, 0xFFFF), "");
  EXPECT_EQ(rect_is(img, 1, 70, 1022, 530, 0xFFFF), "");
}

TEST(DefaultRun, ThirtyTwoGreyBarsOfWhichTwentyFourShow) {
  const vb::RgbImage img = frame("08-grey-bars");
  for (int i = 0; i < 24; ++i) {
    const uint16_t c = static_cast<uint16_t>((i << 11) | (i << 6) | i);
    // A later bar's first line covers the line it shares with the bar above.
    EXPECT_EQ(rect_is(img, 0, 25 * i, 1023, 25 * i + 24, c), "") << "bar " << i;
  }
  EXPECT_EQ(px565(img, 0, 25), 0x0841);  // bar 1
  // Bars 24 to 31 lie below the panel: the last line is bar 23's.
  EXPECT_EQ(px565(img, 512, 599), static_cast<uint16_t>((23 << 11) | (23 << 6) | 23));
}

TEST(DefaultRun, CheckerboardOfSixtyFourCells) {
  const vb::RgbImage img = frame("09-checkerboard");
  for (int n = 0; n < 8; ++n) {
    for (int i = 0; i < 8; ++i) {
      const uint16_t c = (i % 2) == (n % 2) ? 0xFFFF : 0x0000;
      // Cells share their corner lines vertically: the lower cell, drawn
      // later, owns the shared line.
      EXPECT_EQ(rect_is(img, 128 * i, 75 * n + 1, 128 * i + 127, 75 * n + 74, c), "") << i << "," << n;
    }
  }
  EXPECT_EQ(px565(img, 0, 0), 0xFFFF);
  EXPECT_EQ(px565(img, 1023, 599), 0xFFFF);
}

TEST(DefaultRun, PictureCentredOnBlack) {
  const vb::RgbImage img = frame("10-picture");
  std::ifstream f(FW_PICTURE_BIN, std::ios::binary);
  std::vector<unsigned char> pic((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_EQ(pic.size(), 768000u);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 800; ++x) {
      const size_t p = (static_cast<size_t>(y) * 800 + x) * 2;
      const uint16_t want = static_cast<uint16_t>(pic[p] << 8 | pic[p + 1]);
      ASSERT_EQ(px565(img, 112 + x, 60 + y), want) << "picture pixel " << x << "," << y;
    }
  EXPECT_EQ(px565(img, 112, 60), 0xF800);  // the picture's red top-left pixel
  EXPECT_EQ(rect_is(img, 0, 0, 1023, 59, 0x0000), "");
  EXPECT_EQ(rect_is(img, 0, 540, 1023, 599, 0x0000), "");
  EXPECT_EQ(rect_is(img, 0, 60, 111, 539, 0x0000), "");
  EXPECT_EQ(rect_is(img, 912, 60, 1023, 539, 0x0000), "");
}

TEST(DefaultRun, EachFingerDrawsInItsColourAndRstClears) {
  const vb::RgbImage dialog = frame("11-touch-test");
  // White surface with the red label in the top-right corner.
  EXPECT_EQ(rect_is(dialog, 0, 0, 983, 599, 0xFFFF), "");
  EXPECT_EQ(rect_is(dialog, 984, 24, 1023, 599, 0xFFFF), "");
  bool red_label = false;
  for (int y = 0; y < 24; ++y)
    for (int x = 984; x < 1024; ++x) red_label |= px565(dialog, x, y) == 0xF800;
  EXPECT_TRUE(red_label);

  const vb::RgbImage strokes = frame("12-strokes");
  // Midpoints of each finger's path in the built-in script.
  EXPECT_EQ(px565(strokes, 300, 150), 0xF800);  // finger 0
  EXPECT_EQ(px565(strokes, 300, 300), 0x07E0);  // finger 1
  EXPECT_EQ(px565(strokes, 300, 450), 0x001F);  // finger 2
  EXPECT_EQ(px565(strokes, 800, 150), 0x7FFF);  // finger 3
  EXPECT_EQ(px565(strokes, 850, 425), 0xF81F);  // finger 4
  EXPECT_EQ(px565(strokes, 300, 200), 0xFFFF);  // between strokes

  // The RST tap clears everything but the label.
  const vb::RgbImage cleared = frame("13-cleared");
  EXPECT_EQ(rect_is(cleared, 0, 0, 983, 599, 0xFFFF), "");
  EXPECT_EQ(rect_is(cleared, 984, 24, 1023, 599, 0xFFFF), "");

  const vb::RgbImage again = frame("14-drawn-again");
  EXPECT_EQ(px565(again, 450, 200), 0xF800);
  EXPECT_EQ(px565(again, 450, 400), 0x07E0);
  EXPECT_EQ(px565(again, 300, 150), 0xFFFF);  // the old stroke is gone
}

TEST(Runner, WithoutATouchControllerTheTouchTestIsStillReached) {
  const RunResult r = run_named("no-touch", "--no-touch --quiet",
                          "auto-press KEY1\nwait touch-test\nwait 100 ms\nsave touch\nstop\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string summary = read_file(r.out / "summary.txt");
  EXPECT_NE(summary.find("touch test reached: yes"), std::string::npos) << summary;
  EXPECT_EQ(read_file(r.out / "console.log").find("CTP ID"), std::string::npos);
}

TEST(Runner, AScriptThatStopsPressingKey1EndsNamingTheKeyWait) {
  const RunResult r = run_named("no-keys", "--quiet", "wait key\npress KEY1\nwait key\nwait key\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("waits for KEY1 at key wait 2"), std::string::npos) << r.err;
  const std::string summary = read_file(r.out / "summary.txt");
  EXPECT_NE(summary.find("result: FAILED"), std::string::npos) << summary;
}

TEST(Runner, BadInputGetsAClearMessageAndNoResult) {
  const RunResult bad_line = run_named("bad-line", "--quiet", "wait key\npress KEY1\njump 3\n");
  EXPECT_EQ(bad_line.status, 2);
  EXPECT_NE(bad_line.err.find(":3: unknown step 'jump'"), std::string::npos) << bad_line.err;
  EXPECT_FALSE(fs::exists(bad_line.out / "summary.txt"));

  const RunResult bad_opt = run_named("bad-option", "--frobnicate");
  EXPECT_EQ(bad_opt.status, 2);
  EXPECT_NE(bad_opt.err.find("frobnicate"), std::string::npos) << bad_opt.err;

  const RunResult missing = run_named("missing-script", "--script /nonexistent/x.script");
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("/nonexistent/x.script"), std::string::npos) << missing.err;
}
