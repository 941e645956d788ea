// The emulated chip's speed on check images, in instruction time: plain code
// (an LED blinking through the busy loop), an interrupt that is asserted
// for ever (a USART1 handler that never reads the data register, so each
// return chains straight into the next entry), and a main loop asleep in
// WFI between the console's bytes. Each iteration is one run of
// the image up to its board-time limit; the counters give the board time, the
// instructions and the ratio of board to host time. Reported, not asserted.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "vboard/board.h"
#include "vboard/chip.h"

namespace {

bool load(benchmark::State& state, const std::string& name, vb::ChipImage* img) {
  const std::string path = std::string(FW_TARGET_IMAGES) + "/" + name + ".elf";
  std::string err;
  if (!std::filesystem::exists(path) || !vb::load_chip_image(path, img, &err)) {
    state.SkipWithError((path + " is not built (cmake --build --preset target)").c_str());
    return false;
  }
  return true;
}

// Runs `img` from reset until the board's time limit `board_s`; `prepare`
// sets up the board after its reset. `counter`, when given, is a 32-bit
// variable of the image reported as a counter of that name.
template <typename Prepare>
void run_image(benchmark::State& state, const vb::ChipImage& img, double board_s, Prepare prepare,
               const char* counter = nullptr) {
  vb::Board& b = vb::Board::get();
  uint64_t instructions = 0, counted = 0;
  double host_s = 0;
  for (auto _ : state) {
    b.reset();
    b.set_time_limit(vb::ms_to_cycles(board_s * 1000.0));
    prepare(b);
    vb::EmulatedChip chip(b, img, vb::CpuTime::Instructions);
    const auto t0 = std::chrono::steady_clock::now();
    try {
      chip.run();
    } catch (const vb::StopRun&) {
    }
    host_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    instructions += chip.instructions();
    uint32_t v = 0;
    if (counter != nullptr && chip.read_symbol(counter, &v, 4)) counted += v;
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["board_s"] = board_s;
  state.counters["instructions"] = static_cast<double>(instructions) / runs;
  state.counters["board/host"] = board_s * runs / host_s;
  if (counter != nullptr) state.counters[counter] = static_cast<double>(counted) / runs;
}

void BM_BlinkInstructionTime(benchmark::State& state) {
  vb::ChipImage img;
  if (!load(state, "check_blink", &img)) return;
  run_image(state, img, 1.0, [](vb::Board&) {});
}
BENCHMARK(BM_BlinkInstructionTime)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_EndlessInterruptInstructionTime(benchmark::State& state) {
  vb::ChipImage img;
  if (!load(state, "check_irq_storm", &img)) return;
  // One byte 20 ms in: from then on RXNE stays set.
  run_image(
      state, img, 1.0, [](vb::Board& b) { b.uart_send_to_firmware('x', vb::ms_to_cycles(20)); }, "storm_entries");
}
BENCHMARK(BM_EndlessInterruptInstructionTime)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_WfiIdleInstructionTime(benchmark::State& state) {
  vb::ChipImage img;
  if (!load(state, "check_wfi_idle", &img)) return;
  // A byte every 100 ms wakes the main loop from WFI; it reports the byte
  // and sleeps again. (The bytes go on past the limit, so that the limit,
  // not the end of the bytes, ends the run.)
  run_image(
      state, img, 1.0,
      [](vb::Board& b) {
        for (int i = 1; i <= 15; ++i) b.uart_send_to_firmware(static_cast<uint8_t>('a' + i), vb::ms_to_cycles(100.0 * i));
      },
      "wakeups");
}
BENCHMARK(BM_WfiIdleInstructionTime)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
