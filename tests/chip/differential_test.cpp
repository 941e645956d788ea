// The chip images against the host-compiled firmware: each image's built-in
// script once on the host build and once on the emulated chip with matched
// time must give the same console bytes, the same host-bus trace cycle for
// cycle, the same frames pixel for pixel and (480x272) the same EEPROM. Runs
// without a control image skip, reported as skipped.
//
// The same runs also bound the runners' time limit: with nothing on the host
// bus the bring-up's start-up check never ends, and the run must stop at its
// limit in little host time and say where the firmware was.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/wait.h>

#include "test_files.h"
#include "vboard/png.h"

namespace fs = std::filesystem;

namespace {

using test_files::read_file;

struct Image {
  const char* name;
  const char* runner;
};
const Image kImages[] = {{"firmware_1024x600", FW_RUNNER_1024x600}, {"firmware_480x272", FW_RUNNER_480x272}};

void PrintTo(const Image& im, std::ostream* os) { *os << im.name; }

fs::path elf_of(const Image& im) { return fs::path(FW_TARGET_IMAGES) / (std::string(im.name) + ".elf"); }

struct RunOutcome {
  int status = -1;
  fs::path out;
  std::string err;
};

RunOutcome run_runner(const Image& im, const std::string& tag, const std::string& args) {
  RunOutcome r;
  r.out = fs::path(FW_RUN_DIR) / (std::string(im.name) + "-" + tag);
  fs::remove_all(r.out);
  fs::create_directories(r.out);
  const fs::path errp = r.out.string() + ".stderr";
  const std::string cmd = std::string(im.runner) + " --quiet --out " + r.out.string() + " " + args + " 2>" +
                          errp.string();
  const int rc = std::system(cmd.c_str());
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.err = read_file(errp);
  return r;
}

// The first line where two traces differ, or "" when they are the same.
std::string first_difference(const fs::path& a, const fs::path& b) {
  std::ifstream fa(a), fb(b);
  std::string la, lb;
  for (long n = 1;; ++n) {
    const bool ea = !std::getline(fa, la);
    const bool eb = !std::getline(fb, lb);
    if (ea && eb) return "";
    if (ea != eb || la != lb) {
      std::ostringstream m;
      m << "line " << n << " (bus cycle " << n - 1 << "): host \"" << (ea ? "<end>" : la) << "\", chip \""
        << (eb ? "<end>" : lb) << "\"";
      return m.str();
    }
  }
}

}  // namespace

class Differential : public ::testing::TestWithParam<Image> {};

TEST_P(Differential, TheChipImageInMatchedTimeDoesWhatTheHostBuildDoes) {
  const Image im = GetParam();
  if (!fs::exists(elf_of(im))) {
    GTEST_SKIP() << "target image " << elf_of(im) << " is not built (cmake --build --preset target)";
  }
  const RunOutcome host = run_runner(im, "host", "--trace " + (fs::path(FW_RUN_DIR) / (std::string(im.name) + "-host.trace")).string());
  const RunOutcome chip = run_runner(im, "chip",
                       "--elf " + elf_of(im).string() + " --cpu-time matched --trace " +
                           (fs::path(FW_RUN_DIR) / (std::string(im.name) + "-chip.trace")).string());
  ASSERT_EQ(host.status, 0) << host.err;
  ASSERT_EQ(chip.status, 0) << chip.err;

  EXPECT_EQ(read_file(chip.out / "console.log"), read_file(host.out / "console.log"));
  EXPECT_EQ(first_difference(fs::path(FW_RUN_DIR) / (std::string(im.name) + "-host.trace"),
                             fs::path(FW_RUN_DIR) / (std::string(im.name) + "-chip.trace")),
            "");
  int frames = 0;
  for (const auto& e : fs::directory_iterator(host.out)) {
    if (e.path().extension() != ".png") continue;
    ++frames;
    vb::RgbImage a, b;
    std::string err;
    ASSERT_TRUE(vb::read_png(e.path().string(), &a, &err)) << err;
    ASSERT_TRUE(vb::read_png((chip.out / e.path().filename()).string(), &b, &err)) << err;
    const vb::ImageCompare c = vb::compare_images(b, a);
    EXPECT_TRUE(c.equal) << e.path().filename() << ": " << c.message;
  }
  EXPECT_GE(frames, 16);  // every saved frame, final.png and canvas.png
  if (fs::exists(host.out / "eeprom.bin")) {
    EXPECT_EQ(read_file(chip.out / "eeprom.bin"), read_file(host.out / "eeprom.bin"));
  }
  // Same board time, and the chip's own figures in its summary.
  auto line = [](const std::string& text, const std::string& key) {
    const size_t at = text.find(key);
    return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
  };
  const std::string hs = read_file(host.out / "summary.txt"), cs = read_file(chip.out / "summary.txt");
  EXPECT_EQ(line(cs, "board time:"), line(hs, "board time:"));
  EXPECT_NE(line(cs, "instructions executed:"), "") << cs;
  EXPECT_NE(line(cs, "stack:"), "") << cs;
}

TEST_P(Differential, TheChipImageInInstructionTimeRunsItsScriptToTheEnd) {
  const Image im = GetParam();
  if (!fs::exists(elf_of(im))) {
    GTEST_SKIP() << "target image " << elf_of(im) << " is not built (cmake --build --preset target)";
  }
  const RunOutcome chip = run_runner(im, "chip-instructions", "--elf " + elf_of(im).string());
  ASSERT_EQ(chip.status, 0) << chip.err;
  const std::string sum = read_file(chip.out / "summary.txt");
  EXPECT_NE(sum.find("(instruction time)"), std::string::npos) << sum;
  EXPECT_NE(sum.find("key waits: 10\n"), std::string::npos) << sum;
  EXPECT_NE(sum.find("touch test reached: yes"), std::string::npos) << sum;
  // The busy loops really ran: the bring-up's Delay_ms units alone (about
  // 2000 of 12000 passes, 7 instructions a pass) are some 168 million.
  const size_t at = sum.find("instructions executed: ");
  ASSERT_NE(at, std::string::npos) << sum;
  EXPECT_GT(std::stoull(sum.substr(at + 23)), 150000000ull) << sum;
}

TEST_P(Differential, WithNothingOnTheHostBusTheRunEndsAtItsTimeLimitInTheStartUpCheck) {
  const Image im = GetParam();
  std::vector<std::pair<std::string, std::string>> runs = {{"host", ""}};
  if (fs::exists(elf_of(im))) {
    runs.push_back({"chip-matched", "--elf " + elf_of(im).string() + " --cpu-time matched"});
    runs.push_back({"chip-instructions", "--elf " + elf_of(im).string() + " --cpu-time instructions"});
  }
  for (const auto& [tag, args] : runs) {
    const auto t0 = std::chrono::steady_clock::now();
    const RunOutcome r = run_runner(im, "no-controller-" + tag, "--no-controller --time-limit 1.6 " + args);
    const double host_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(r.status, 1) << tag << ": " << r.err;
    EXPECT_NE(r.err.find("time limit of 1.600 s reached"), std::string::npos) << tag << ": " << r.err;
    EXPECT_NE(r.err.find("System_Check_Temp"), std::string::npos) << tag << ": " << r.err;
    EXPECT_NE(r.err.find("QX560_Init"), std::string::npos) << tag << ": " << r.err;
    // Seconds, not the minutes a spinning bring-up would take.
    EXPECT_LT(host_s, 30.0) << tag;
  }
  if (!fs::exists(elf_of(im))) {
    GTEST_SKIP() << "target image " << elf_of(im) << " is not built: the host build alone was checked";
  }
}

INSTANTIATE_TEST_SUITE_P(Images, Differential, ::testing::ValuesIn(kImages),
                         [](const ::testing::TestParamInfo<Image>& i) {
                           return std::string(i.param.name).substr(9);  // 1024x600, 480x272
                         });
