// The FSMC's control registers; the bus cycles themselves are inline in the
// header (the host bus is the firmware's hottest path).
#include "vboard/mcu/fsmc.h"

namespace vb {

const char* bus_kind_name(BusKind k) {
  switch (k) {
    case BusKind::CmdWrite: return "cmd";
    case BusKind::DataWrite: return "data";
    case BusKind::StatusRead: return "status";
    case BusKind::DataRead: return "read";
  }
  return "?";
}

void Fsmc::reset() {
  // BCR1 reads 0x30DB (region 1 enabled), BCR2-4 0x30D2, every timing
  // register all ones.
  for (int i = 0; i < 8; i += 2) {
    btcr_[i] = i == 0 ? 0x000030DBu : 0x000030D2u;
    btcr_[i + 1] = 0x0FFFFFFFu;
  }
  for (uint32_t& w : bwtr_) w = 0x0FFFFFFFu;
  dev_ = nullptr;
  recording_ = false;
  log_.clear();
  count_ = 0;
  observer_ = nullptr;
}

uint32_t Fsmc::reg(unsigned off) const {
  if (off < 0x20) return btcr_[off / 4];
  if (off >= 0x104 && off < 0x120) return bwtr_[(off - 0x104) / 4];
  return 0;
}

void Fsmc::write_reg(unsigned off, uint32_t v) {
  if (off < 0x20) {
    btcr_[off / 4] = v;
  } else if (off >= 0x104 && off < 0x120) {
    bwtr_[(off - 0x104) / 4] = v;
  }
}

}  // namespace vb
