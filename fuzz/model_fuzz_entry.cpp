#include "model_fuzz_entry.h"

#include <algorithm>

#include "vboard/board.h"
#include "vboard/qx560.h"

namespace model_fuzz {

namespace {
vb::Qx560& model() {
  // A small SDRAM and panel keep every input fast (a render of the reset
  // panel and canvas is 6144 pixels), and the SDRAM end is reached often.
  static vb::Qx560* m = [] {
    vb::Qx560Options o;
    o.reset_width = 64;
    o.reset_height = 48;
    o.sdram_bytes = 64u << 10;
    return new vb::Qx560(o);
  }();
  return *m;
}

// What one input may cost (about a millisecond at most in the fuzz build); an
// input that passes one ends there.
constexpr uint64_t kMaxPixels = uint64_t(1) << 14;  // pixels the engines visit plus pixels rendered
constexpr int kMaxBusCycles = 4096;                 // host-bus cycles, those of bursts included

// Pixels a render of the panel and of the canvas (as tall as the panel) visits.
uint64_t render_cost(const vb::Qx560& m) {
  const uint64_t canvas_width = std::min<uint64_t>(4096, uint64_t(m.reg(0x54)) | uint64_t(m.reg(0x55)) << 8);
  return uint64_t(m.panel_width()) * uint64_t(m.panel_height()) + canvas_width * uint64_t(m.panel_height());
}
}  // namespace

Stats run_one(const uint8_t* data, size_t size) {
  vb::Board& board = vb::Board::get();
  board.reset();
  board.set_time_limit(vb::ms_to_cycles(60000));
  vb::Qx560& m = model();
  m.attach(board);
  board.drive(vb::Port::G, 15, vb::Drive::High);
  m.power_on();
  constexpr uintptr_t kCmd = 0x6C00007E, kData = 0x6C000080;
  Stats st;
  uint64_t rendered = 0;
  auto spent = [&] { return m.pixels_visited() + rendered; };
  // A record cut short by the end of the input is dropped.
  auto end = [&](Stats& s) {
    s.pixels = spent();
    return s;
  };
  try {
    size_t i = 0;
    while (i < size) {
      if (spent() > kMaxPixels || st.bus_cycles > kMaxBusCycles) {
        st.cut = true;
        break;
      }
      const uint8_t h = data[i++];
      switch (h & 7) {
        case 0:
          if (i + 1 > size) return end(st);
          board.fsmc_write(kCmd, data[i++]);
          ++st.bus_cycles;
          break;
        case 1:
          if (i + 1 > size) return end(st);
          board.fsmc_write(kData, data[i++]);
          ++st.bus_cycles;
          break;
        case 2:
          if (i + 2 > size) return end(st);
          board.fsmc_write(kData, static_cast<uint16_t>(data[i] | data[i + 1] << 8));
          ++st.bus_cycles;
          i += 2;
          break;
        case 3:
          board.fsmc_read(kCmd);
          ++st.bus_cycles;
          break;
        case 4:
          board.fsmc_read(kData);
          ++st.bus_cycles;
          break;
        case 5:
          board.drive(vb::Port::G, 15, vb::Drive::Low);
          board.drive(vb::Port::G, 15, vb::Drive::High);
          break;
        case 6:
          if (i + 1 > size) return end(st);
          board.advance_to(board.now() + uint64_t(data[i++]) * 1024);
          break;
        default:
          if (h == 0x0F) {
            const uint64_t cost = render_cost(m);
            if (spent() + cost > kMaxPixels) break;  // a large panel is rendered only when it fits
            rendered += cost;
            ++st.renders;
            const vb::RgbImage p = m.render_panel();
            const vb::RgbImage c = m.render_canvas();
            (void)p;
            (void)c;
          } else {
            if (i + 2 > size) return end(st);
            const uint16_t v = static_cast<uint16_t>(data[i] | data[i + 1] << 8);
            i += 2;
            // A burst streams through the memory data port; written to any
            // other register it repeats one write, and two show all of that.
            int n = (h >> 4) * 64 + 1;
            if (m.selected() != 0x04) n = std::min(n, 2);
            for (; n > 0 && st.bus_cycles <= kMaxBusCycles && spent() <= kMaxPixels; --n) {
              board.fsmc_write(kData, v);
              ++st.bus_cycles;
            }
          }
          break;
      }
    }
  } catch (const vb::StopRun&) {
    // The board's time limit: the end of this input.
  }
  return end(st);
}

}  // namespace model_fuzz
