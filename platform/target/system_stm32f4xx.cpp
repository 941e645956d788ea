// Clock set-up: 168 MHz core from the PLL, fed by the board's 8 MHz crystal.
//
//   VCO in  = 8 MHz / M(8)      = 1 MHz
//   VCO out = 1 MHz * N(336)    = 336 MHz
//   SYSCLK  = VCO out / P(2)    = 168 MHz   (AHB /1: HCLK 168 MHz)
//   48 MHz  = VCO out / Q(7)               (USB, SDIO, RNG)
//   APB2 /2 = 84 MHz (USART1), APB1 /4 = 42 MHz
//
// Should the crystal not start, the PLL runs from the internal 16 MHz
// oscillator with M = 16 instead: the same 168 MHz, so the console baud rate
// and the delays stay right, only with the internal oscillator's tolerance.
#include "system_stm32f4xx.h"

#include "stm32f4xx.h"

extern "C" {
uint32_t SystemCoreClock = 168000000u;
}

namespace {

// SCB->CPACR: full access to the coprocessors CP10 and CP11 (the FPU).
constexpr uint32_t kCpacrCp10Cp11Full = (3u << 20) | (3u << 22);

// RCC->CR
constexpr uint32_t kRccCrHseOn = 1u << 16;
constexpr uint32_t kRccCrHseRdy = 1u << 17;
constexpr uint32_t kRccCrPllOn = 1u << 24;
constexpr uint32_t kRccCrPllRdy = 1u << 25;

// RCC->PLLCFGR fields: M 5:0, N 14:6, P 17:16 (P/2 - 1), source 22, Q 27:24.
// The bits outside them are reserved and keep their reset values.
constexpr uint32_t kPllCfgrFields = 0x3Fu | (0x1FFu << 6) | (3u << 16) | (1u << 22) | (0xFu << 24);
constexpr uint32_t kPllSrcHse = 1u << 22;
constexpr uint32_t kPllN = 336, kPllP = 2, kPllQ = 7;
constexpr uint32_t kPllMHse = 8;   // 8 MHz crystal
constexpr uint32_t kPllMHsi = 16;  // 16 MHz internal oscillator

constexpr uint32_t pllcfgr_fields(uint32_t m, uint32_t source) {
  return m | (kPllN << 6) | (((kPllP / 2) - 1) << 16) | source | (kPllQ << 24);
}

// RCC->CFGR: SW 1:0, SWS 3:2, HPRE 7:4, PPRE1 12:10, PPRE2 15:13.
constexpr uint32_t kCfgrSwMask = 3u << 0;
constexpr uint32_t kCfgrSwPll = 2u << 0;
constexpr uint32_t kCfgrSwsMask = 3u << 2;
constexpr uint32_t kCfgrSwsPll = 2u << 2;
constexpr uint32_t kCfgrBusMask = (0xFu << 4) | (7u << 10) | (7u << 13);
constexpr uint32_t kCfgrHpreDiv1 = 0u << 4;
constexpr uint32_t kCfgrPpre1Div4 = 5u << 10;
constexpr uint32_t kCfgrPpre2Div2 = 4u << 13;

// FLASH->ACR: latency 2:0, prefetch 8, instruction cache 9, data cache 10.
constexpr uint32_t kAcrLatencyMask = 7u;
constexpr uint32_t kAcrLatency5 = 5u;
constexpr uint32_t kAcrPrftEn = 1u << 8;
constexpr uint32_t kAcrIcEn = 1u << 9;
constexpr uint32_t kAcrDcEn = 1u << 10;

// The crystal starts within a few milliseconds; this many status reads at
// 16 MHz are well beyond that.
constexpr uint32_t kHseStartupPolls = 0x20000u;

bool start_hse() {
  RCC->CR |= kRccCrHseOn;
  for (uint32_t n = 0; n < kHseStartupPolls; ++n) {
    if (RCC->CR & kRccCrHseRdy) return true;
  }
  RCC->CR &= ~kRccCrHseOn;
  return false;
}

}  // namespace

extern "C" void SystemInit(void) {
  // FPU first: code compiled for hard float may use it from here on.
  SCB->CPACR |= kCpacrCp10Cp11Full;
  __asm volatile("dsb\n\tisb" ::: "memory");

  const uint32_t pll_fields =
      start_hse() ? pllcfgr_fields(kPllMHse, kPllSrcHse) : pllcfgr_fields(kPllMHsi, 0);

  // Bus prescalers before the clock rises: APB1 may not exceed 42 MHz, APB2 84 MHz.
  RCC->CFGR = (RCC->CFGR & ~kCfgrBusMask) | kCfgrHpreDiv1 | kCfgrPpre1Div4 | kCfgrPpre2Div2;

  // The PLL can only be configured while it is off (it is after reset).
  RCC->PLLCFGR = (RCC->PLLCFGR & ~kPllCfgrFields) | pll_fields;
  RCC->CR |= kRccCrPllOn;
  while ((RCC->CR & kRccCrPllRdy) == 0) {
  }

  // Five wait states are needed at 168 MHz and 2.7-3.6 V; the new latency
  // must be in force (read back) before the clock switches.
  FLASH->ACR = kAcrPrftEn | kAcrIcEn | kAcrDcEn | kAcrLatency5;
  while ((FLASH->ACR & kAcrLatencyMask) != kAcrLatency5) {
  }

  RCC->CFGR = (RCC->CFGR & ~kCfgrSwMask) | kCfgrSwPll;
  while ((RCC->CFGR & kCfgrSwsMask) != kCfgrSwsPll) {
  }

  SCB->VTOR = FLASH_BASE;
  SystemCoreClock = 168000000u;
}
