// What lies at an address of the STM32F407's peripheral space (0x40000000-
// 0x5FFFFFFF, with the AHB3 FSMC registers at 0xA0000000), by the chip's
// memory map: the peripheral's name and base, or a reserved gap. The board
// names an access it does not model by it.
#pragma once

#include <cstdint>

namespace vb {

struct PeripheralAt {
  const char* name;  // "TIM2", "USART1", ...; nullptr in a reserved gap
  uintptr_t base;    // the peripheral's base (the address itself when reserved)
};
PeripheralAt f407_peripheral(uintptr_t addr);

// The bit-band alias of SRAM: each word of 0x22000000-0x23FFFFFF is one bit
// of a byte at 0x20000000 + (alias - 0x22000000) / 32.
constexpr uintptr_t kSramBitBandBase = 0x22000000u;
constexpr uintptr_t kSramBitBandSize = 0x02000000u;
inline bool in_sram_bitband(uintptr_t addr) {
  return addr >= kSramBitBandBase && addr < kSramBitBandBase + kSramBitBandSize;
}

}  // namespace vb
