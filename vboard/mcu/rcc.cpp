// RCC with its clock tree, and the flash interface's ACR.
#include "vboard/mcu/rcc.h"

#include <cstdio>
#include <cstring>

namespace vb {

namespace {

// RCC_CR
constexpr uint32_t kHsiOn = 1u << 0, kHsiRdy = 1u << 1;
constexpr uint32_t kHseOn = 1u << 16, kHseRdy = 1u << 17;
constexpr uint32_t kPllOn = 1u << 24, kPllRdy = 1u << 25;
constexpr uint32_t kPllI2sOn = 1u << 26, kPllI2sRdy = 1u << 27;
constexpr uint32_t kCrReady = kHsiRdy | kHseRdy | kPllRdy | kPllI2sRdy;
// RCC_PLLCFGR: M 5:0, N 14:6, P 17:16 (P = 2, 4, 6, 8), source 22 (HSE).
constexpr uint32_t kPllSrcHse = 1u << 22;
// RCC_CFGR: SW 1:0, SWS 3:2 (0 HSI, 1 HSE, 2 PLL), HPRE 7:4, PPRE1 12:10,
// PPRE2 15:13.
constexpr unsigned kCr = 0x00, kPllCfgr = 0x04, kCfgr = 0x08;

uint32_t ahb_divider(uint32_t hpre) {
  static const uint32_t div[8] = {2, 4, 8, 16, 64, 128, 256, 512};
  return (hpre & 8u) ? div[hpre & 7u] : 1u;
}
uint32_t apb_divider(uint32_t ppre) { return (ppre & 4u) ? 2u << (ppre & 3u) : 1u; }
// Whether the system clock source SW selects is ready by RCC_CR.
bool source_ready(uint32_t sw, uint32_t cr) {
  return (sw == 0 && (cr & kHsiRdy)) || (sw == 1 && (cr & kHseRdy)) || (sw == 2 && (cr & kPllRdy));
}

}  // namespace

void Rcc::reset() {
  std::memset(r_, 0, sizeof(r_));
  r_[kCr / 4] = 0x00000083u;        // HSI on and ready
  r_[kPllCfgr / 4] = 0x24003010u;   // PLLCFGR reset value
  acr_ = 0;
  pll_hz_ = 0;
  update_clocks();
}

void Rcc::start_clocks() {
  r_[kCr / 4] |= kHseOn | kHseRdy | kPllOn | kPllRdy;
  r_[kPllCfgr / 4] = (r_[kPllCfgr / 4] & ~0x0F437FFFu) | 8u | (336u << 6) | (0u << 16) | kPllSrcHse | (7u << 24);
  pll_hz_ = kHseHz / 8 * 336 / 2;
  r_[kCfgr / 4] = 2u | (2u << 2) | (5u << 10) | (4u << 13);
  update_clocks();
}

bool Rcc::write(unsigned off, uint32_t v, std::string* problem) {
  uint32_t& r = r_[(off / 4) & 31];
  if (off == kCr) {
    // What drives the system clock stays on.
    const uint32_t sws = (r_[kCfgr / 4] >> 2) & 3u;
    const bool pll_from_hse = (r_[kPllCfgr / 4] & kPllSrcHse) != 0;
    uint32_t keep = 0;
    if (sws == 0) keep |= kHsiOn;
    if (sws == 1 || (sws == 2 && pll_from_hse)) keep |= kHseOn;
    if (sws == 2) keep |= kPllOn | (pll_from_hse ? 0 : kHsiOn);
    const bool pll_starts = (v & kPllOn) && !(r & kPllOn);
    if (pll_starts) {
      const uint32_t cfg = r_[kPllCfgr / 4];
      const uint32_t m = cfg & 0x3Fu, n = (cfg >> 6) & 0x1FFu, p = 2u * (((cfg >> 16) & 3u) + 1u);
      if (m < 2 || n < 50 || n > 432) {
        char buf[160];
        std::snprintf(buf, sizeof buf,
                      "RCC CR: the PLL switched on with PLLM %u and PLLN %u, outside what it takes (M 2-63, N 50-432)",
                      m, n);
        if (problem != nullptr) *problem = buf;
        return false;
      }
      const uint64_t src = (cfg & kPllSrcHse) ? kHseHz : kHsiHz;
      pll_hz_ = src * n / (uint64_t(m) * p);
    }
    r = (v & ~kCrReady) | keep;
    // Oscillators and the PLLs report ready as soon as they are switched on.
    if (r & kHsiOn) r |= kHsiRdy;
    if (r & kHseOn) r |= kHseRdy;
    // The PLL locks only on a running source.
    const uint32_t pll_src_rdy = (r_[kPllCfgr / 4] & kPllSrcHse) ? kHseRdy : kHsiRdy;
    if ((r & kPllOn) && (r & pll_src_rdy)) r |= kPllRdy;
    if (r & kPllI2sOn) r |= kPllI2sRdy;
    // A switch asked for before its source was ready happens once it is.
    uint32_t& cfgr = r_[kCfgr / 4];
    const uint32_t sw = cfgr & 3u;
    if (sw != ((cfgr >> 2) & 3u) && source_ready(sw, r)) {
      cfgr = (cfgr & ~0xCu) | (sw << 2);
    }
  } else if (off == kCfgr) {
    // The switch takes effect at once when its source is ready.
    const uint32_t sw = v & 3u;
    const uint32_t sws = source_ready(sw, r_[kCr / 4]) ? sw : (r >> 2) & 3u;
    r = (v & ~0xCu) | (sws << 2);
  } else {
    r = v;
  }
  update_clocks();
  return true;
}

void Rcc::update_clocks() {
  const uint32_t cfgr = r_[kCfgr / 4];
  switch ((cfgr >> 2) & 3u) {
    case 1: sysclk_hz_ = kHseHz; break;
    case 2: sysclk_hz_ = pll_hz_; break;
    default: sysclk_hz_ = kHsiHz; break;
  }
  hclk_hz_ = sysclk_hz_ / ahb_divider((cfgr >> 4) & 0xFu);
  pclk1_hz_ = hclk_hz_ / apb_divider((cfgr >> 10) & 7u);
  pclk2_hz_ = hclk_hz_ / apb_divider((cfgr >> 13) & 7u);
}

}  // namespace vb
