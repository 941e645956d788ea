// The NVIC's interrupt enable and priority registers and the system control
// block (SCB), with AIRCR's priority grouping. Which interrupt is taken is
// decided by the priorities here; the CPU back-end takes it.
#pragma once

#include <cstdint>

namespace vb {

class Board;

constexpr uintptr_t kNvicBase = 0xE000E100u;
constexpr uintptr_t kScbBase = 0xE000ED00u;

class Nvic {
 public:
  explicit Nvic(Board& board) : board_(board) {}

  // Nothing enabled, priorities 0, AIRCR with grouping 0, SCB cleared.
  void reset();

  // Offsets from kNvicBase.
  static bool is_iser(unsigned off) { return off < 0x20; }
  static bool is_icer(unsigned off) { return off >= 0x80 && off < 0xA0; }
  static bool is_ipr(unsigned off) { return off >= 0x300 && off < 0x400; }
  uint32_t iser(unsigned off) const { return iser_[(off / 4) & 7]; }
  // Bits written to ISERn enable (and may let a pending request through),
  // bits written to ICERn disable.
  void set_enable(unsigned off, uint32_t bits);
  void clear_enable(unsigned off, uint32_t bits) { iser_[((off - 0x80) / 4) & 7] &= ~bits; }
  // Priority bytes: the word at IPR offset `off`, and a write of the bytes
  // selected by `mask`.
  uint32_t ipr_word(unsigned off) const;
  void write_ipr(unsigned off, uint32_t v, uint32_t mask);

  bool enabled(int irq) const { return (iser_[irq >> 5] >> (irq & 31)) & 1u; }
  uint8_t priority(int irq) const { return ip_[irq & 255]; }
  // True when interrupt `a` is taken before `b`: the lower group priority,
  // then the lower subpriority (split by AIRCR PRIGROUP), then the lower
  // number.
  bool precedes(int a, int b) const;

  // SCB by offset from kScbBase; AIRCR (0x0C) takes writes only with the key
  // 0x05FA in the top half and reads back 0xFA05 there.
  static bool is_scb(unsigned off) { return off < 0x100; }
  uint32_t scb(unsigned off) const;
  void write_scb(unsigned off, uint32_t v);
  uint32_t aircr() const { return aircr_; }
  void write_aircr(uint32_t v);

 private:
  Board& board_;
  uint32_t iser_[8];
  uint8_t ip_[256];
  uint32_t aircr_ = 0xFA050000u;
  uint32_t scb_[64];
};

}  // namespace vb
