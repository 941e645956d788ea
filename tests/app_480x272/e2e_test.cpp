// firmware_480x272 end to end: the default run (a first start with the pen
// calibration, the test sequence, the GT9147 touch test) against committed
// reference frames and checks a person would make on those frames; a second
// start from the EEPROM file; a first start without a tap; the touch test's
// edges; the EEPROM file option.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "image_run.h"
#include "vboard/png.h"

namespace fs = std::filesystem;

namespace {

using namespace image_run;

// The default run happens once per test process, in a folder of its own (the
// tests of this file run as parallel processes); the folder goes when the
// process's tests have passed.
struct DefaultRun {
  RunResult r = run_image("default-" + std::to_string(::getpid()), "");
  ~DefaultRun() {
    if (::testing::UnitTest::GetInstance()->Passed()) {
      std::error_code ec;
      fs::remove_all(r.out, ec);
    }
  }
};
const RunResult& default_run() {
  static const DefaultRun run;
  return run.r;
}

vb::RgbImage frame(const std::string& name) { return read_frame(default_run().out, name); }

// Board time of the run, from its summary.
double board_seconds(const RunResult& r) {
  const std::string s = read_file(r.out / "summary.txt");
  const size_t p = s.find("board time: ");
  return p == std::string::npos ? -1.0 : std::atof(s.c_str() + p + 12);
}

std::vector<unsigned char> bytes_of(const std::string& s) { return std::vector<unsigned char>(s.begin(), s.end()); }

constexpr uint16_t kRed = 0xF800, kWhite = 0xFFFF, kBlack = 0x0000;
const char* const kFrames[] = {"00-calibration", "00-calibration-ok", "00-caption",   "01-red",
                               "02-green",       "03-blue",           "04-black",     "05-white",
                               "06-grey",        "07-circles",        "08-grey-bars", "09-checkerboard",
                               "10-picture",     "11-touch-test",     "12-strokes",   "13-cleared",
                               "14-drawn-again", "final"};
// The calibration block of the built-in script's taps: xfac = yfac = 0.1,
// offsets -20, touchtype 0, marker 0x0A.
const std::vector<unsigned char> kGoodBlock = {0x80, 0x96, 0x98, 0x00, 0x80, 0x96, 0x98,
                                               0x00, 0xEC, 0xFF, 0xEC, 0xFF, 0x00, 0x0A};

// A script that steps through the test sequence into the touch test.
const std::string kToTouchTest = "auto-press KEY1\nwait touch-test\nwait 50 ms\n";

}  // namespace

// ---------------------------------------------------------------- the default run

TEST(DefaultRun480, EndsByItsScriptWithEveryFrameAndTheCalibrationStored) {
  const RunResult& r = default_run();
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string summary = read_file(r.out / "summary.txt");
  EXPECT_NE(summary.find("result: ok"), std::string::npos) << summary;
  EXPECT_NE(summary.find("key waits: 10"), std::string::npos) << summary;
  EXPECT_NE(summary.find("touch test reached: yes"), std::string::npos) << summary;
  // The block twice: by the calibration and once more by the start-up.
  EXPECT_NE(summary.find("eeprom: erased at the start (28 bytes programmed)"), std::string::npos) << summary;
  EXPECT_NE(summary.find("calibration: on the calibration screens (no stored calibration)"), std::string::npos) << summary;
  for (const char* f : kFrames) EXPECT_TRUE(fs::exists(r.out / (std::string(f) + ".png"))) << f;

  const std::vector<unsigned char> rom = bytes_of(read_file(r.out / "eeprom.bin"));
  ASSERT_EQ(rom.size(), 256u);
  EXPECT_EQ(std::vector<unsigned char>(rom.begin() + 40, rom.begin() + 54), kGoodBlock);
  for (size_t a = 0; a < rom.size(); ++a) {
    if (a < 40 || a > 53) {
      EXPECT_EQ(rom[a], 0xFF) << "address " << a;
    }
  }
}

TEST(DefaultRun480, ConsoleHoldsOnlyTheGt9147Lines) {
  const std::string log = read_file(default_run().out / "console.log");
  const std::string head = "CTP ID:9147\r\nDefault Ver:0x41\r\n";
  ASSERT_EQ(log.substr(0, head.size()), head);
  // Then one line per point read by the touch test.
  std::istringstream rest(log.substr(head.size()));
  const std::regex point(R"(x\[[0-4]\]:\d+,y\[[0-4]\]:\d+\r)");
  std::string line;
  int points = 0;
  while (std::getline(rest, line)) {
    EXPECT_TRUE(std::regex_match(line, point)) << line;
    ++points;
  }
  EXPECT_GT(points, 20);
}

TEST(DefaultRun480, FramesEqualTheirReferences) {
  for (const char* f : kFrames) {
    const vb::RgbImage img = frame(f);
    const std::string ref = std::string(FW_REF_DIR) + "/" + f + ".png";
    const std::string diff = (fs::path(FW_RUN_DIR) / (std::string(f) + "_diff.png")).string();
    const vb::ImageCompare c = vb::compare_with_reference(img, ref, diff);
    EXPECT_TRUE(c.equal) << f << ": " << c.message;
  }
}

TEST(DefaultRun480, CalibrationScreensOnTheTopLeft320x240) {
  // Cross 0 at (20, 20) under way, the prompt from (0, 40), all in red on the
  // white touch screen; the rest of the panel untouched.
  const vb::RgbImage cal = frame("00-calibration");
  ASSERT_EQ(cal.width, 480);
  ASSERT_EQ(cal.height, 272);
  EXPECT_EQ(px565(cal, 20, 20), kRed);
  EXPECT_EQ(px565(cal, 8, 20), kRed);   // arm of the cross
  EXPECT_EQ(px565(cal, 20, 33), kRed);
  EXPECT_EQ(px565(cal, 300, 20), kWhite);
  EXPECT_GT(count(cal, 0, 40, 319, 100, kRed), 300);
  EXPECT_EQ(count(cal, 0, 0, 319, 239, kRed) + count(cal, 0, 0, 319, 239, kWhite), 320 * 240);
  EXPECT_EQ(rect_is(cal, 320, 0, 479, 271, kBlack), "");
  EXPECT_EQ(rect_is(cal, 0, 240, 479, 271, kBlack), "");

  // After the fourth tap: the screen cleared and the message at (35, 110).
  const vb::RgbImage ok = frame("00-calibration-ok");
  EXPECT_GT(count(ok, 35, 110, 319, 126, kRed), 100);
  EXPECT_EQ(count(ok, 0, 0, 319, 239, kRed), count(ok, 35, 110, 319, 126, kRed));
  EXPECT_EQ(rect_is(ok, 320, 0, 479, 271, kBlack), "");
}

TEST(DefaultRun480, CaptionAndBannerInTheDoubled24PixelFont) {
  const vb::RgbImage img = frame("00-caption");
  // "PWM TEST" at (64, 40): 8 cells of 24 x 48; "Quorra-Vanti" at (16, 80):
  // 12 cells. Rows 40-79 hold only the caption, rows 88-127 only the banner.
  EXPECT_GT(count(img, 64, 40, 255, 79, kRed), 500);
  EXPECT_EQ(count(img, 0, 40, 479, 79, kRed), count(img, 64, 40, 255, 79, kRed));
  EXPECT_GT(count(img, 16, 88, 303, 127, kRed), 500);
  EXPECT_EQ(count(img, 0, 88, 479, 127, kRed), count(img, 16, 88, 303, 127, kRed));
  // The first banner cell ("Q") starts at column 16; nothing left of it.
  EXPECT_GT(count(img, 16, 88, 39, 127, kRed), 20);
  // Red on white, nothing else anywhere.
  EXPECT_EQ(count(img, 0, 0, 479, 271, kRed) + count(img, 0, 0, 479, 271, kWhite), 480 * 272);
  EXPECT_EQ(count(img, 0, 0, 479, 39, kRed) + count(img, 0, 128, 479, 271, kRed), 0);
}

TEST(DefaultRun480, SixFullScreenColours) {
  for (const auto& s : kSixScreens) {
    const vb::RgbImage img = frame(s.name);
    ASSERT_EQ(img.width, 480);
    ASSERT_EQ(img.height, 272);
    EXPECT_EQ(rect_is(img, 0, 0, 479, 271, s.colour), "") << s.name;
  }
}

TEST(DefaultRun480, FourCirclesInsideTheFrame) {
  const vb::RgbImage img = frame("07-circles");
  EXPECT_EQ(rect_is(img, 0, 0, 479, 0, kRed), "");
  EXPECT_EQ(rect_is(img, 0, 271, 479, 271, kRed), "");
  EXPECT_EQ(rect_is(img, 0, 0, 0, 271, kRed), "");
  EXPECT_EQ(rect_is(img, 479, 0, 479, 271, kRed), "");
  // Points at radius 29 on the axes in the circle's colour; the circles 30
  // pixels in from the right and bottom edges reach the last column or row,
  // where the frame, drawn after them, covers their outermost point.
  const struct {
    int x, y;
    uint16_t c;
  } circles[] = {{30, 30, 0xF800}, {30, 242, 0x001F}, {450, 242, 0x07E0}, {450, 30, 0xFFE0}};
  for (const auto& c : circles) {
    const int pts[4][2] = {{c.x - 29, c.y}, {c.x + 29, c.y}, {c.x, c.y - 29}, {c.x, c.y + 29}};
    for (const auto& p : pts) {
      const uint16_t want = (p[0] == 479 || p[1] == 271) ? kRed : c.c;
      EXPECT_EQ(px565(img, p[0], p[1]), want) << "circle at " << c.x << "," << c.y << " point " << p[0] << "," << p[1];
    }
    EXPECT_EQ(px565(img, c.x, c.y), kWhite);
    EXPECT_EQ(px565(img, c.x + 27, c.y), kWhite);
  }
  EXPECT_EQ(rect_is(img, 70, 1, 410, 270, kWhite), "");
  EXPECT_EQ(rect_is(img, 1, 70, 478, 202, kWhite), "");
}

TEST(DefaultRun480, ThirtyTwoGreyBarsElevenLinesApart) {
  const vb::RgbImage img = frame("08-grey-bars");
  // A later bar's first line covers the line it shares with the bar above;
  // bar 24 (lines 264 to 275) is cut by the panel's last line, 271, and bars
  // 25 to 31 lie below it.
  for (int i = 0; i <= 24; ++i) {
    const uint16_t c = static_cast<uint16_t>((i << 11) | (i << 6) | i);
    EXPECT_EQ(rect_is(img, 0, 11 * i, 479, i == 24 ? 271 : 11 * i + 10, c), "") << "bar " << i;
  }
  EXPECT_EQ(px565(img, 0, 11), 0x0841);    // bar 1
  EXPECT_EQ(px565(img, 479, 271), 0xC618);  // bar 24
}

TEST(DefaultRun480, CheckerboardOfOneHundredCells) {
  const vb::RgbImage img = frame("09-checkerboard");
  for (int n = 0; n < 10; ++n) {
    for (int i = 0; i < 10; ++i) {
      const uint16_t c = (i + n) % 2 == 0 ? kWhite : kBlack;
      // Rows share their corner lines: the lower cell, drawn later, owns it.
      EXPECT_EQ(rect_is(img, 48 * i, 27 * n + 1, 48 * i + 47, 27 * n + 26, c), "") << i << "," << n;
    }
  }
  // Cell (9, 9): (432, 243) to (479, 270), white.
  EXPECT_EQ(rect_is(img, 432, 243, 479, 270, kWhite), "");
  EXPECT_EQ(px565(img, 0, 0), kWhite);
  // Line 271 belongs to no cell: the grey bars left bar 24 there.
  EXPECT_EQ(rect_is(img, 0, 271, 479, 271, 0xC618), "");
}

TEST(DefaultRun480, PictureFillsThePanelFromTheTopLeft) {
  const vb::RgbImage img = frame("10-picture");
  std::ifstream f(FW_PICTURE_BIN, std::ios::binary);
  std::vector<unsigned char> pic((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_EQ(pic.size(), 261120u);
  for (int y = 0; y < 272; ++y)
    for (int x = 0; x < 480; ++x) {
      const size_t p = (static_cast<size_t>(y) * 480 + x) * 2;
      const uint16_t want = static_cast<uint16_t>(pic[p] << 8 | pic[p + 1]);
      ASSERT_EQ(px565(img, x, y), want) << "picture pixel " << x << "," << y;
    }
  EXPECT_EQ(px565(img, 0, 0), kRed);  // the picture's red top-left pixel
}

TEST(DefaultRun480, FingersDrawWideStrokesAndRstClears) {
  const vb::RgbImage dialog = frame("11-touch-test");
  // White surface, the red label in the corner right of 440.
  EXPECT_GT(count(dialog, 440, 0, 479, 23, kRed), 20);
  EXPECT_EQ(count(dialog, 0, 0, 479, 271, kRed), count(dialog, 440, 0, 479, 23, kRed));
  EXPECT_EQ(count(dialog, 0, 0, 479, 271, kRed) + count(dialog, 0, 0, 479, 271, kWhite), 480 * 272);

  const vb::RgbImage strokes = frame("12-strokes");
  // Finger 0 from (60, 60) right to (400, 60) and down to (400, 150), finger
  // 1 from (60, 200) to (400, 200): circles of radius 2, five lines wide.
  EXPECT_EQ(rect_is(strokes, 200, 58, 200, 62, 0xF800), "");
  EXPECT_EQ(px565(strokes, 200, 57), kWhite);
  EXPECT_EQ(px565(strokes, 200, 63), kWhite);
  EXPECT_EQ(rect_is(strokes, 398, 100, 402, 100, 0xF800), "");
  EXPECT_EQ(rect_is(strokes, 200, 198, 200, 202, 0x07E0), "");
  EXPECT_EQ(px565(strokes, 200, 130), kWhite);

  const vb::RgbImage cleared = frame("13-cleared");
  EXPECT_EQ(count(cleared, 0, 0, 479, 271, kRed), count(dialog, 0, 0, 479, 271, kRed));
  EXPECT_EQ(rect_is(cleared, 0, 24, 479, 271, kWhite), "");

  const vb::RgbImage again = frame("14-drawn-again");
  EXPECT_EQ(px565(again, 200, 165), 0xF800);  // (100, 100) to (300, 230)
  EXPECT_EQ(px565(again, 200, 60), kWhite);   // the old stroke is gone
}

// ---------------------------------------------------------------- starts

TEST(Starts480, ASecondStartLoadsTheStoredCalibrationWithoutCalibrating) {
  const fs::path rom = fs::path(FW_RUN_DIR) / "second-start.eeprom";
  fs::create_directories(rom.parent_path());
  fs::remove(rom);
  const RunResult first = run_image("second-start-1", "--quiet --eeprom " + rom.string());
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string stored = read_file(rom);
  ASSERT_EQ(stored.size(), 256u);
  EXPECT_EQ(std::vector<unsigned char>(stored.begin() + 40, stored.begin() + 54), kGoodBlock);

  const RunResult second = run_image("second-start-2", "--quiet --eeprom " + rom.string(),
                                     "wait 100 ms\nsave early\nwait key\nsave red\nstop\n");
  ASSERT_EQ(second.status, 0) << second.err;
  const std::string summary = read_file(second.out / "summary.txt");
  EXPECT_NE(summary.find("eeprom: loaded from " + rom.string() + ", saved to " + rom.string() +
                         " (0 bytes programmed)"),
            std::string::npos)
      << summary;
  // No calibration screen: 100 ms in, the display is still off, and the
  // first key wait follows the bring-up (about 1.1 s), the GT9147 start-up
  // and the 5 s ramp directly.
  EXPECT_EQ(rect_is(read_frame(second.out, "early"), 0, 0, 479, 271, kBlack), "");
  EXPECT_EQ(rect_is(read_frame(second.out, "red"), 0, 0, 479, 271, kRed), "");
  EXPECT_GT(board_seconds(second), 6.1);
  EXPECT_LT(board_seconds(second), 6.6);
  EXPECT_EQ(read_file(rom), stored);
  EXPECT_EQ(read_file(second.out / "console.log"), "CTP ID:9147\r\nDefault Ver:0x41\r\n");
}

// The built-in script on a start with a stored calibration: no calibration
// frames (the firmware shows none), the summary says calibration was
// skipped, and the frames it does save show what their names say.
TEST(Starts480, TheBuiltInScriptOnAStoredCalibrationSavesNoCalibrationFramesAndSaysCalibrationWasSkipped) {
  const fs::path rom = fs::path(FW_RUN_DIR) / "stored.eeprom";
  fs::create_directories(rom.parent_path());
  write_file(rom, std::string(40, '\xFF') + std::string(kGoodBlock.begin(), kGoodBlock.end()));
  const RunResult r = run_image("stored-builtin", "--quiet --eeprom " + rom.string());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string summary = read_file(r.out / "summary.txt");
  EXPECT_NE(summary.find("script: built-in script for a stored calibration\n"), std::string::npos) << summary;
  EXPECT_NE(summary.find("calibration: skipped, the firmware used the stored calibration of " + rom.string()),
            std::string::npos)
      << summary;
  EXPECT_NE(summary.find("(0 bytes programmed)"), std::string::npos) << summary;
  EXPECT_EQ(summary.find("00-calibration"), std::string::npos) << summary;
  EXPECT_FALSE(fs::exists(r.out / "00-calibration.png"));
  EXPECT_FALSE(fs::exists(r.out / "00-calibration-ok.png"));
  for (const char* f : kFrames) {
    if (std::string(f).rfind("00-calibration", 0) == 0) continue;
    const vb::ImageCompare c =
        vb::compare_with_reference(read_frame(r.out, f), std::string(FW_REF_DIR) + "/" + f + ".png",
                                   (fs::path(FW_RUN_DIR) / (std::string("stored-") + f + "_diff.png")).string());
    EXPECT_TRUE(c.equal) << f << ": " << c.message;
  }
}

TEST(Starts480, AFirstStartWithoutATapTimesOutAndStoresAZeroedBlock) {
  const RunResult r = run_image("no-tap", "--quiet", "wait key\nsave red\nstop\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // The bring-up (about 1.1 s), about 10 s of calibration, then the start-up
  // and the 5 s ramp.
  EXPECT_GT(board_seconds(r), 16.1);
  EXPECT_LT(board_seconds(r), 17.1);
  const std::vector<unsigned char> rom = bytes_of(read_file(r.out / "eeprom.bin"));
  ASSERT_EQ(rom.size(), 256u);
  const std::vector<unsigned char> zeroed = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0A};
  EXPECT_EQ(std::vector<unsigned char>(rom.begin() + 40, rom.begin() + 54), zeroed);
  EXPECT_NE(read_file(r.out / "summary.txt").find("(14 bytes programmed)"), std::string::npos);
  EXPECT_EQ(rect_is(read_frame(r.out, "red"), 0, 0, 479, 271, kRed), "");
}

// ---------------------------------------------------------------- touch test

TEST(TouchTest480, EndsBelowTwoDrawNothingAndTheClearButtonStartsRightOf440) {
  const RunResult r = run_image("edges", "--quiet",
                                kToTouchTest +
                                    // X 1 and Y 1: the track moves, nothing is drawn
                                    "touch 0 1 100\nwait 100 ms\nmove 200 ms 0 1 200\nlift all\nwait 60 ms\n"
                                    "touch 0 100 1\nwait 100 ms\nmove 200 ms 0 200 1\nlift all\nwait 60 ms\n"
                                    "save ends-below-two\n"
                                    // X 2 draws
                                    "touch 0 2 120\nwait 100 ms\nmove 200 ms 0 2 220\nlift all\nwait 60 ms\n"
                                    // X 440 is not the button, 441 is
                                    "tap 440 12 100 ms\nwait 60 ms\nsave at-440\n"
                                    "tap 441 12 100 ms\nwait 60 ms\nsave at-441\nstop\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const vb::RgbImage ends = read_frame(r.out, "ends-below-two");
  EXPECT_EQ(rect_is(ends, 0, 0, 439, 271, kWhite), "");
  EXPECT_EQ(rect_is(ends, 0, 24, 479, 271, kWhite), "");

  const vb::RgbImage at440 = read_frame(r.out, "at-440");
  EXPECT_EQ(rect_is(at440, 0, 130, 4, 210, kRed), "");  // the stroke at X 2 stays
  EXPECT_EQ(px565(at440, 440, 12), kRed);                 // the tap's dot

  const vb::RgbImage at441 = read_frame(r.out, "at-441");
  EXPECT_EQ(rect_is(at441, 0, 24, 479, 271, kWhite), "");
  EXPECT_EQ(rect_is(at441, 0, 0, 439, 23, kWhite), "");
}

// ---------------------------------------------------------------- runner

TEST(Runner480, EepromFileTooLongIsRefusedAndAShortOneIsCompletedErased) {
  const fs::path dir = fs::path(FW_RUN_DIR);
  fs::create_directories(dir);
  const fs::path long_rom = dir / "long.eeprom";
  write_file(long_rom, std::string(300, '\0'));
  const RunResult bad = run_image("long-eeprom", "--quiet --eeprom " + long_rom.string(), "stop\n");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find(long_rom.string() + " holds 300 bytes"), std::string::npos) << bad.err;
  EXPECT_FALSE(fs::exists(bad.out / "summary.txt"));
  EXPECT_EQ(read_file(long_rom).size(), 300u);

  // The first 54 bytes only: erased up to the block, then the block.
  const fs::path short_rom = dir / "short.eeprom";
  write_file(short_rom, std::string(40, '\xFF') + std::string(kGoodBlock.begin(), kGoodBlock.end()));
  const RunResult ok = run_image("short-eeprom", "--quiet --eeprom " + short_rom.string(), "wait key\nstop\n");
  ASSERT_EQ(ok.status, 0) << ok.err;
  EXPECT_NE(read_file(ok.out / "summary.txt").find("(0 bytes programmed)"), std::string::npos);
  const std::vector<unsigned char> rom = bytes_of(read_file(short_rom));
  ASSERT_EQ(rom.size(), 256u);
  EXPECT_EQ(std::vector<unsigned char>(rom.begin() + 40, rom.begin() + 54), kGoodBlock);
  for (size_t a = 54; a < 256; ++a) EXPECT_EQ(rom[a], 0xFF) << a;
}
