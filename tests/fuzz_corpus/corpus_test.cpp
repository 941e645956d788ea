// Every seed of the fuzz targets' corpora through the target's entry: the
// inputs the fuzzers start from keep passing their checks in every build.
// Each corpus also gets a batch of deterministic random inputs, so a build
// without the fuzz targets still tries more than the seeds.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "eeprom_fuzz_entry.h"
#include "elf_fuzz_entry.h"
#include "i2c_fuzz_entry.h"
#include "script_fuzz_entry.h"
#include "usart_fuzz_entry.h"

namespace {

using Entry = std::function<void(const uint8_t*, size_t)>;

std::vector<std::vector<uint8_t>> corpus(const std::string& name) {
  const std::string dir = std::string(FUZZ_DIR) + "/" + name;
  std::vector<std::vector<uint8_t>> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream in(dir + "/" + e->d_name, std::ios::binary);
      out.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    closedir(d);
  }
  return out;
}

void run_corpus(const std::string& name, const Entry& entry, size_t min_seeds) {
  const auto seeds = corpus(name);
  ASSERT_GE(seeds.size(), min_seeds) << "seed corpus fuzz/" << name << " is missing seeds";
  for (const auto& s : seeds) entry(s.data(), s.size());
}

// Random inputs near the seeds: each a seed with some bytes replaced.
void run_mutations(const std::string& name, const Entry& entry, int n) {
  const auto seeds = corpus(name);
  ASSERT_FALSE(seeds.empty());
  std::mt19937 rng(0xF022);
  for (int k = 0; k < n; ++k) {
    std::vector<uint8_t> b = seeds[rng() % seeds.size()];
    if (b.empty()) b.push_back(0);
    for (int m = 1 + static_cast<int>(rng() % 8); m > 0; --m) b[rng() % b.size()] = static_cast<uint8_t>(rng());
    entry(b.data(), b.size());
  }
}

}  // namespace

TEST(FuzzCorpus, RunScripts) {
  run_corpus("corpus_script", script_fuzz::run_one, 20);
  run_mutations("corpus_script", script_fuzz::run_one, 2000);
}

TEST(FuzzCorpus, EepromImages) {
  run_corpus("corpus_eeprom", eeprom_fuzz::run_one, 8);
  run_mutations("corpus_eeprom", eeprom_fuzz::run_one, 20);
}

TEST(FuzzCorpus, I2cPinActivity) {
  run_corpus("corpus_i2c", i2c_fuzz::run_one, 8);
  run_mutations("corpus_i2c", i2c_fuzz::run_one, 100);
}

TEST(FuzzCorpus, ConsoleReceiver) {
  run_corpus("corpus_usart", usart_fuzz::run_one, 5);
  run_mutations("corpus_usart", usart_fuzz::run_one, 200);
}

// The hand-made images, and the two firmware images of the target build when
// it is there (each run from reset for 50 us of board time).
TEST(FuzzCorpus, ChipImageFiles) {
  run_corpus("corpus_elf", elf_fuzz::run_one, 8);
  run_mutations("corpus_elf", elf_fuzz::run_one, 100);
  for (const char* name : {"firmware_1024x600", "firmware_480x272"}) {
    std::ifstream in(std::string(FW_TARGET_IMAGES) + "/" + name + ".elf", std::ios::binary);
    if (!in) continue;
    const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    elf_fuzz::run_one(image.data(), image.size());
  }
}
