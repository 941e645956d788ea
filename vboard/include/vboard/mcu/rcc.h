// The reset and clock control (RCC) and the flash interface's access control
// register (ACR), with the clock tree they set: the system clock from the
// internal 16 MHz oscillator (HSI, at reset), the board's 8 MHz crystal (HSE)
// or the main PLL, and HCLK, PCLK1 and PCLK2 from it by the AHB and APB
// prescalers. Oscillators and the PLL are ready as soon as they are switched
// on, and the system clock switch takes effect at once when its source is
// ready (SWS follows SW); a source that is not ready leaves SWS as it was.
// The PLL takes its M, N and P (and its source) when it is switched on, as
// the chip wants them written only while it is off. An oscillator or PLL that
// drives the system clock cannot be switched off.
#pragma once

#include <cstdint>
#include <string>

namespace vb {

constexpr uintptr_t kRccBase = 0x40023800u;
constexpr uintptr_t kRccSize = 0x80u;
constexpr uintptr_t kFlashBase = 0x40023C00u;  // FLASH_ACR
inline bool in_rcc(uintptr_t word) { return word >= kRccBase && word < kRccBase + kRccSize; }

class Rcc {
 public:
  static constexpr uint64_t kHsiHz = 16000000u;
  static constexpr uint64_t kHseHz = 8000000u;  // the board's crystal

  // Power-on state: the system clock on the HSI, the PLL off, every
  // prescaler 1, so HCLK, PCLK1 and PCLK2 are 16 MHz.
  void reset();
  // The clocks as the firmware's start-up code leaves them: the PLL from the
  // crystal (M 8, N 336, P 2, Q 7) drives the system clock, AHB /1, APB1 /4,
  // APB2 /2: HCLK 168 MHz, PCLK1 42 MHz, PCLK2 84 MHz. The PC build starts at
  // main in this state.
  void start_clocks();

  // Registers by offset from kRccBase.
  uint32_t reg(unsigned off) const { return r_[(off / 4) & 31]; }
  // A whole register value written by the firmware (ready flags, the clock
  // switch status and the clocks follow). False with `*problem` set, and
  // nothing changed, when it switches on a PLL set up outside what the chip
  // takes.
  bool write(unsigned off, uint32_t v, std::string* problem);

  uint32_t acr() const { return acr_; }
  void write_acr(uint32_t v) { acr_ = v; }

  // The clocks in Hz as RCC sets them now.
  uint64_t sysclk_hz() const { return sysclk_hz_; }
  uint64_t hclk_hz() const { return hclk_hz_; }
  uint64_t pclk1_hz() const { return pclk1_hz_; }
  uint64_t pclk2_hz() const { return pclk2_hz_; }

 private:
  void update_clocks();

  uint32_t r_[32];
  uint32_t acr_ = 0;
  uint64_t pll_hz_ = 0;  // the PLL's output as set when it was switched on
  uint64_t sysclk_hz_ = kHsiHz, hclk_hz_ = kHsiHz, pclk1_hz_ = kHsiHz, pclk2_hz_ = kHsiHz;
};

}  // namespace vb
