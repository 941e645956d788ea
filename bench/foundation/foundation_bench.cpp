// Host-bus writes through the seam into the virtual board, and a long SysTick
// delay on the board. Reported, not asserted.
#include <benchmark/benchmark.h>

#include "delay.h"
#include "hostbus.h"
#include "vboard/board.h"
#include "vboard/standin.h"

static void BM_HostBusWrites(benchmark::State& state) {
  vb::Board& b = vb::Board::get();
  b.reset();
  vb::RegisterStandIn ctl;
  b.attach_bus(&ctl);
  Parallel_Init();
  LCD_CmdWrite(0x04);
  uint16_t v = 0;
  for (auto _ : state) {
    for (int i = 0; i < 1024; ++i) LCD_DataWrite_Pixel(v++);
  }
  state.SetItemsProcessed(state.iterations() * 1024);
  b.attach_bus(nullptr);
}
BENCHMARK(BM_HostBusWrites);

static void BM_DelayMs65535(benchmark::State& state) {
  vb::Board& b = vb::Board::get();
  b.reset();
  delay_init(168);
  double virtual_s = 0;
  for (auto _ : state) {
    const uint64_t t0 = b.now();
    delay_ms(65535);
    virtual_s = vb::cycles_to_s(b.now() - t0);
  }
  state.counters["virtual_s"] = virtual_s;
}
BENCHMARK(BM_DelayMs65535)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
