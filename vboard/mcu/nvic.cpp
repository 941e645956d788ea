// NVIC enable and priority registers, SCB with AIRCR.
#include "vboard/mcu/nvic.h"

#include <cstring>

#include "vboard/board.h"

namespace vb {

void Nvic::reset() {
  std::memset(iser_, 0, sizeof(iser_));
  std::memset(ip_, 0, sizeof(ip_));
  aircr_ = 0xFA050000u;
  std::memset(scb_, 0, sizeof(scb_));
}

// Zero bits leave enables as they are. The CPU is notified because an interrupt already pending
// may now be able to run.
void Nvic::set_enable(unsigned off, uint32_t bits) {
  iser_[(off / 4) & 7] |= bits;
  board_.cpu()->interrupt_request();
}

uint32_t Nvic::ipr_word(unsigned off) const {
  const unsigned i = off & 0xFCu;
  return uint32_t(ip_[i]) | uint32_t(ip_[i + 1]) << 8 | uint32_t(ip_[i + 2]) << 16 | uint32_t(ip_[i + 3]) << 24;
}

void Nvic::write_ipr(unsigned off, uint32_t v, uint32_t mask) {
  const unsigned i = off & 0xFCu;
  for (unsigned b = 0; b < 4; ++b) {
    // Any mask bit inside a byte lane selects that whole byte; the other lanes keep their
    // priority.
    if (mask & (0xFFu << (b * 8))) ip_[i + b] = static_cast<uint8_t>(v >> (b * 8));
  }
}

// Lower values win, first by group, then subpriority, then interrupt number, so two different
// interrupts never tie. With PRIGROUP 5 the split is 6: 0x40 and 0x50 share group 1, and
// subpriority 0x00 beats 0x10.
bool Nvic::precedes(int a, int b) const {
  // PRIGROUP n: bits [7:n+1] of a priority byte are the group priority, the
  // rest the subpriority.
  const unsigned split = ((aircr_ >> 8) & 7u) + 1;
  const unsigned pa = priority(a), pb = priority(b);
  const unsigned ga = pa >> split, gb = pb >> split;
  if (ga != gb) return ga < gb;
  const unsigned sub_mask = (1u << split) - 1;
  const unsigned sa = pa & sub_mask, sb = pb & sub_mask;
  if (sa != sb) return sa < sb;
  return a < b;
}

uint32_t Nvic::scb(unsigned off) const {
  if (off == 0x0C) return aircr_;
  return scb_[(off / 4) & 63];
}

void Nvic::write_scb(unsigned off, uint32_t v) {
  if (off == 0x0C) {
    write_aircr(v);
    return;
  }
  scb_[(off / 4) & 63] = v;
}

void Nvic::write_aircr(uint32_t v) {
  // Without the key 0x05FA the write is dropped; with it only PRIGROUP is taken from v.
  if ((v >> 16) == 0x05FA) aircr_ = 0xFA050000u | (v & 0x0700u);
}

}  // namespace vb
