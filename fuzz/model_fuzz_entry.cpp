#include "model_fuzz_entry.h"

#include "vboard/board.h"
#include "vboard/qx560.h"

namespace model_fuzz {

namespace {
vb::Qx560& model() {
  // A small SDRAM and panel keep every input fast (an engine operation costs
  // at most the SDRAM's pixels), and the SDRAM end is reached often.
  static vb::Qx560* m = [] {
    vb::Qx560Options o;
    o.reset_width = 160;
    o.reset_height = 120;
    o.sdram_bytes = 64u << 10;
    return new vb::Qx560(o);
  }();
  return *m;
}
}  // namespace

void run_one(const uint8_t* data, size_t size) {
  vb::Board& board = vb::Board::get();
  board.reset();
  board.set_time_limit(vb::ms_to_cycles(60000));
  vb::Qx560& m = model();
  m.attach(board);
  board.drive(vb::Port::G, 15, vb::Drive::High);
  m.power_on();
  constexpr uintptr_t kCmd = 0x6C00007E, kData = 0x6C000080;
  int renders = 0;
  try {
    size_t i = 0;
    while (i < size) {
      // Each engine operation may cost up to the SDRAM's pixels; a few
      // hundred of them are plenty for one input.
      if (m.shapes_drawn() + m.transfers_done() + m.characters_drawn() / 16 > 256) return;
      const uint8_t h = data[i++];
      switch (h & 7) {
        case 0:
          if (i + 1 > size) return;
          board.fsmc_write(kCmd, data[i++]);
          break;
        case 1:
          if (i + 1 > size) return;
          board.fsmc_write(kData, data[i++]);
          break;
        case 2:
          if (i + 2 > size) return;
          board.fsmc_write(kData, static_cast<uint16_t>(data[i] | data[i + 1] << 8));
          i += 2;
          break;
        case 3: board.fsmc_read(kCmd); break;
        case 4: board.fsmc_read(kData); break;
        case 5:
          board.drive(vb::Port::G, 15, vb::Drive::Low);
          board.drive(vb::Port::G, 15, vb::Drive::High);
          break;
        case 6:
          if (i + 1 > size) return;
          board.advance_to(board.now() + uint64_t(data[i++]) * 1024);
          break;
        default:
          if (h == 0x0F) {
            if (++renders > 4) break;  // a panel can be large; a few renders are enough
            const vb::RgbImage p = m.render_panel();
            const vb::RgbImage c = m.render_canvas();
            (void)p;
            (void)c;
          } else {
            if (i + 2 > size) return;
            const uint16_t v = static_cast<uint16_t>(data[i] | data[i + 1] << 8);
            i += 2;
            for (int n = (h >> 4) * 64 + 1; n > 0; --n) board.fsmc_write(kData, v);
          }
          break;
      }
    }
  } catch (const vb::StopRun&) {
    // The board's time limit: the end of this input.
  }
}

}  // namespace model_fuzz
