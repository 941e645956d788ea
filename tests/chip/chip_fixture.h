// The chip tests' fixture: target images of the target build (FW_TARGET_IMAGES)
// run on a freshly reset board. Without the image a test needs, it reports
// itself skipped.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "board_fixture.h"
#include "vboard/chip.h"

namespace chip_test {

inline std::filesystem::path image_path(const std::string& name) {
  return std::filesystem::path(FW_TARGET_IMAGES) / (name + ".elf");
}

#define NEED_IMAGE(name)                                                                                   \
  do {                                                                                                     \
    if (!std::filesystem::exists(chip_test::image_path(name)))                                             \
      GTEST_SKIP() << "target image " << chip_test::image_path(name) << " is not built (cmake --build --preset target)"; \
  } while (0)

inline vb::ChipImage load(const std::string& name) {
  vb::ChipImage img;
  std::string err;
  EXPECT_TRUE(vb::load_chip_image(image_path(name).string(), &img, &err)) << err;
  return img;
}

// Both time settings, for tests that hold in each.
constexpr vb::CpuTime kBothTimes[] = {vb::CpuTime::Matched, vb::CpuTime::Instructions};

// The PC a fault message names ("PC 0x........"), or 0 when it names none.
inline uint32_t named_pc(const std::string& reason) {
  const size_t at = reason.find("PC 0x");
  return at == std::string::npos ? 0 : static_cast<uint32_t>(std::stoul(reason.substr(at + 3, 10), nullptr, 16));
}

class ChipTest : public BoardTest {
 protected:
  // Runs an image until the board stops it; the StopRun it ended with.
  vb::StopRun run(const vb::ChipImage& img, vb::CpuTime time, vb::EmulatedChip** chip_out = nullptr) {
    chip_ = std::make_unique<vb::EmulatedChip>(board, img, time);
    if (chip_out) *chip_out = chip_.get();
    vb::StopRun stop{vb::StopRun::Why::Done, "the image returned"};
    EXPECT_TRUE(runs_to_stop([&] { chip_->run(); }, &stop));
    return stop;
  }
  // Collects the console into `console` and ends the run once it ends with
  // `last`.
  void stop_when_console_ends(std::string& console, const std::string& last) {
    board.set_console_listener([this, &console, last](uint8_t b) {
      console.push_back(static_cast<char>(b));
      if (console.size() >= last.size() && console.compare(console.size() - last.size(), last.size(), last) == 0) {
        board.stop(vb::StopRun::Why::Done, "reported");
      }
    });
  }
  // Runs an image until its console ends with `last`, which must be what
  // ends the run, and returns what the console said by then.
  std::string console_until(const vb::ChipImage& img, vb::CpuTime time, const std::string& last) {
    std::string console;
    stop_when_console_ends(console, last);
    const vb::StopRun stop = run(img, time);
    EXPECT_EQ(stop.why, vb::StopRun::Why::Done) << stop.reason;
    return console;
  }
  std::unique_ptr<vb::EmulatedChip> chip_;
};

}  // namespace chip_test
