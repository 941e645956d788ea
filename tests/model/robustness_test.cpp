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
    model_fuzz::run_one(bytes.data(), bytes.size());
  }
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
