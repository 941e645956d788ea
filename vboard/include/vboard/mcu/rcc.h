// The reset and clock control (RCC) and the flash interface's access control
// register (ACR). Oscillators and the PLL are ready as soon as they are
// switched on and the system clock switch takes effect at once: the board's
// clock is HCLK at 168 MHz whatever is programmed.
#pragma once

#include <cstdint>

namespace vb {

constexpr uintptr_t kRccBase = 0x40023800u;
constexpr uintptr_t kRccSize = 0x80u;
constexpr uintptr_t kFlashBase = 0x40023C00u;  // FLASH_ACR
inline bool in_rcc(uintptr_t word) { return word >= kRccBase && word < kRccBase + kRccSize; }

class Rcc {
 public:
  void reset();

  // Registers by offset from kRccBase.
  uint32_t reg(unsigned off) const { return r_[(off / 4) & 31]; }
  // A whole register value written by the firmware (ready flags follow).
  void write(unsigned off, uint32_t v);
  // One bit through the bit-band alias: stored as it is.
  void write_bit(unsigned off, unsigned bit, bool set);

  uint32_t acr() const { return acr_; }
  void write_acr(uint32_t v) { acr_ = v; }

 private:
  uint32_t r_[32];
  uint32_t acr_ = 0;
};

}  // namespace vb
