// Helpers of the end-to-end tests that run a firmware image as a program of
// its own and check what it wrote. The test target defines FW_RUNNER (the
// runner executable) and FW_RUN_DIR (where the runs' folders go).
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "test_files.h"
#include "vboard/png.h"

namespace image_run {

namespace fs = std::filesystem;

struct RunResult {
  int status = -1;
  fs::path out;
  std::string err;  // standard error of the run
};

using test_files::read_file;
using test_files::write_file;

// Runs the image with its outputs in FW_RUN_DIR/<name>, with `script` (if not
// empty) as its run script, and collects its exit status and standard error.
inline RunResult run_image(const std::string& name, const std::string& args, const std::string& script = "") {
  RunResult r;
  r.out = fs::path(FW_RUN_DIR) / name;
  fs::remove_all(r.out);
  fs::create_directories(r.out.parent_path());
  std::string cmd = std::string(FW_RUNNER) + " --out " + r.out.string() + " " + args;
  if (!script.empty()) {
    const fs::path sp = fs::path(FW_RUN_DIR) / (name + ".script");
    write_file(sp, script);
    cmd += " --script " + sp.string();
  }
  const fs::path errp = fs::path(FW_RUN_DIR) / (name + ".stderr");
  cmd += " 2>" + errp.string();
  const int rc = std::system(cmd.c_str());
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.err = read_file(errp);
  return r;
}

inline vb::RgbImage read_frame(const fs::path& dir, const std::string& name) {
  vb::RgbImage img;
  std::string err;
  EXPECT_TRUE(vb::read_png((dir / (name + ".png")).string(), &img, &err)) << err;
  return img;
}

// RGB565 of a panel pixel (the model widens channels by replicating top bits).
inline uint16_t px565(const vb::RgbImage& img, int x, int y) {
  const uint32_t c = img.get(x, y);
  return static_cast<uint16_t>(((c >> 19) & 0x1F) << 11 | ((c >> 10) & 0x3F) << 5 | ((c >> 3) & 0x1F));
}

// Every pixel of the rectangle [x0, x1] x [y0, y1] has colour c; returns the
// first that does not, or an empty string.
inline std::string rect_is(const vb::RgbImage& img, int x0, int y0, int x1, int y1, uint16_t c) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (px565(img, x, y) != c) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "(%d, %d) is 0x%04X, not 0x%04X", x, y, px565(img, x, y), c);
        return buf;
      }
  return "";
}

// Pixels of colour c inside [x0, x1] x [y0, y1].
inline int count(const vb::RgbImage& img, int x0, int y0, int x1, int y1, uint16_t c) {
  int n = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) n += px565(img, x, y) == c ? 1 : 0;
  return n;
}

// The six full-screen colours of the test sequence, with their frame names.
struct NamedColour {
  const char* name;
  uint16_t colour;
};
inline constexpr NamedColour kSixScreens[] = {{"01-red", 0xF800},  {"02-green", 0x07E0}, {"03-blue", 0x001F},
                                              {"04-black", 0x0000}, {"05-white", 0xFFFF}, {"06-grey", 0x8410}};

}  // namespace image_run
