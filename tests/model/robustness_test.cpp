// Any sequence of bus cycles is safe: the fuzzer's seed corpus and a batch
// of deterministic random inputs through the fuzzer's own entry function
// (under the sanitizer build this checks memory safety as well).
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "model_fuzz_entry.h"

namespace {
std::vector<std::string> corpus_files() {
  std::vector<std::string> out;
  if (DIR* d = opendir(FUZZ_CORPUS_DIR)) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') out.push_back(std::string(FUZZ_CORPUS_DIR) + "/" + e->d_name);
    }
    closedir(d);
  }
  return out;
}
}  // namespace

TEST(ModelRobustness, SeedCorpus) {
  const std::vector<std::string> files = corpus_files();
  ASSERT_FALSE(files.empty()) << "no seed corpus in " << FUZZ_CORPUS_DIR;
  for (const std::string& f : files) {
    std::ifstream in(f, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(f);
    const model_fuzz::Stats st = model_fuzz::run_one(bytes.data(), bytes.size());
    // The seeds written for the fuzz target's bounds run to their end (the
    // larger ones end at a bound; what they reach before it and the small
    // seeds together reach what the whole of them did without bounds).
    if (f.find("_small") != std::string::npos) {
      EXPECT_FALSE(st.cut);
    }
  }
}

TEST(ModelRobustness, WorkOfAnInputIsBounded) {
  auto run = [](const std::vector<uint8_t>& b) { return model_fuzz::run_one(b.data(), b.size()); };
  // Bursts of 961 words into the memory port: the bus cycles run out.
  auto bursts = [](uint8_t reg) {
    std::vector<uint8_t> b;
    for (int i = 0; i < 10; ++i) b.insert(b.end(), {0x00, reg, 0xF7, 0x34, 0x12});
    return b;
  };
  model_fuzz::Stats st = run(bursts(0x04));
  EXPECT_TRUE(st.cut);
  EXPECT_LE(st.bus_cycles, 4097);
  // The same bursts into another register write twice each and end normally.
  st = run(bursts(0x40));
  EXPECT_FALSE(st.cut);
  EXPECT_EQ(st.bus_cycles, 10 * 3);
  // Whole-canvas rectangles: the pixel bound ends the input after a few.
  std::vector<uint8_t> fills = {0x00, 0x6C, 0x01, 63, 0x00, 0x6E, 0x01, 47};  // corner (63, 47)
  for (int i = 0; i < 20; ++i) fills.insert(fills.end(), {0x00, 0x76, 0x01, 0xE0});
  st = run(fills);
  EXPECT_TRUE(st.cut);
  EXPECT_LT(st.pixels, (1u << 14) + 64u * 48u + 1u);
  // A panel of 2303 x 4096 pixels is not rendered; the reset panel is.
  const std::vector<uint8_t> big = {0x00, 0x14, 0x01, 0xFF, 0x00, 0x15, 0x01, 0xFF, 0x00, 0x1B, 0x01, 0x0F, 0x0F};
  st = run(big);
  EXPECT_EQ(st.renders, 0);
  EXPECT_EQ(run({0x0F}).renders, 1);
}

TEST(ModelRobustness, RandomCycles) {
  std::mt19937 rng(0x560);
  for (int n = 0; n < 300; ++n) {
    std::vector<uint8_t> bytes(1 + rng() % 1500);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    // Bias towards start codes and the memory port so the engines run.
    for (size_t i = 0; i + 1 < bytes.size(); i += 7) {
      static const uint8_t regs[] = {0x04, 0x67, 0x76, 0x90, 0x91, 0x03, 0x5E, 0xCC, 0x12};
      if (bytes[i] % 3 == 0) {
        bytes[i] = 0;
        bytes[i + 1] = regs[bytes[i + 1] % sizeof regs];
      }
    }
    model_fuzz::run_one(bytes.data(), bytes.size());
  }
}
