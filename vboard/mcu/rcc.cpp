// RCC and the flash interface's ACR.
#include "vboard/mcu/rcc.h"

#include <cstring>

namespace vb {

void Rcc::reset() {
  std::memset(r_, 0, sizeof(r_));
  r_[0x00 / 4] = 0x00000083u;  // HSI on
  r_[0x04 / 4] = 0x24003010u;  // PLLCFGR reset value
  acr_ = 0;
}

void Rcc::write(unsigned off, uint32_t v) {
  uint32_t& r = r_[(off / 4) & 31];
  r = v;
  if (off == 0x00) {
    // Oscillators and the PLL report ready as soon as they are switched on.
    if (r & (1u << 16)) r |= 1u << 17;  // HSEON -> HSERDY
    if (r & (1u << 24)) r |= 1u << 25;  // PLLON -> PLLRDY
  }
  if (off == 0x08) {
    // The system clock switch takes effect at once: SWS follows SW.
    r = (r & ~0xCu) | ((r & 3u) << 2);
  }
}

void Rcc::write_bit(unsigned off, unsigned bit, bool set) {
  uint32_t& r = r_[(off / 4) & 31];
  r = set ? (r | (1u << bit)) : (r & ~(1u << bit));
}

}  // namespace vb
