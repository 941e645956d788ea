// Speed of the controller model (reported, not asserted):
// - a full-screen 1024x600 16 bpp filled rectangle against std::fill of the
//   same 1.2 MB (target: at most 3x);
// - 384,000 pixel words through the memory data port with hw_write16 on the
//   board, the firmware's own path (target: 50 M pixels/s or more).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "stm32f4xx.h"
#include "vboard/board.h"
#include "vboard/qx560.h"

namespace {

constexpr uintptr_t kCmd = 0x6C00007E, kData = 0x6C000080;

struct Rig {
  vb::Board& board = vb::Board::get();
  vb::Qx560 m;
  Rig() {
    board.reset();
    m.attach(board);
    board.drive(vb::Port::G, 15, vb::Drive::High);
    wr(0x01, 0x01);  // 16-bit host bus
  }
  void wr(uint8_t r, uint8_t v) {
    hw_write16(kCmd, r);
    hw_write16(kData, v);
  }
  void wait_idle() {
    while (hw_read16(kCmd) & 0x08) {
    }
  }
};

void BM_FullScreenFill(benchmark::State& state) {
  Rig rig;
  const uint16_t corners[8] = {0, 0, 0, 0, 0x00, 0x04, 0x58, 0x02};  // (0, 0), (1024, 600)
  for (int i = 0; i < 8; ++i) rig.wr(static_cast<uint8_t>(0x68 + i), static_cast<uint8_t>(corners[i]));
  uint8_t colour = 0;
  for (auto _ : state) {
    rig.wr(0xD2, ++colour);
    rig.wr(0x76, 0xE0);
    rig.wait_idle();
  }
  benchmark::DoNotOptimize(rig.m.canvas_pixel(1023, 599));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1024 * 600 * 2);
}
BENCHMARK(BM_FullScreenFill)->Unit(benchmark::kMicrosecond);

void BM_StdFillSameBytes(benchmark::State& state) {
  std::vector<uint16_t> frame(1024 * 600);
  uint16_t colour = 0;
  for (auto _ : state) {
    std::fill(frame.begin(), frame.end(), ++colour);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(frame.data());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1024 * 600 * 2);
}
BENCHMARK(BM_StdFillSameBytes)->Unit(benchmark::kMicrosecond);

void BM_PortStream384k(benchmark::State& state) {
  Rig rig;
  for (auto _ : state) {
    for (int i = 0; i < 8; ++i) rig.wr(static_cast<uint8_t>(0x5F + i % 4), 0);  // write position (0, 0)
    hw_write16(kCmd, 0x04);
    for (uint32_t i = 0; i < 384000; ++i) hw_write16(kData, static_cast<uint16_t>(i));
  }
  benchmark::DoNotOptimize(rig.m.canvas_pixel(10, 10));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 384000);
  state.counters["Mpixel/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 384000 / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PortStream384k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
