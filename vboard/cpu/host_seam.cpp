// The seam of the host-compiled firmware: every hardware access of the
// firmware (platform/include/stm32f4xx.h) is a load or store on the board.
// 16-bit accesses to the FSMC banks are the host bus, the firmware's hottest
// path: they go straight to the FSMC model.
#include "stm32f4xx.h"
#include "vboard/board.h"

uint32_t hw_read32(uintptr_t addr) { return vb::Board::get().read(addr, 32); }
uint16_t hw_read16(uintptr_t addr) {
  vb::Board& b = vb::Board::get();
  if (vb::in_fsmc_bank(addr)) return b.fsmc_read(addr);
  return static_cast<uint16_t>(b.read(addr, 16));
}
uint8_t hw_read8(uintptr_t addr) { return static_cast<uint8_t>(vb::Board::get().read(addr, 8)); }
void hw_write32(uintptr_t addr, uint32_t value) { vb::Board::get().write(addr, value, 32); }
void hw_write16(uintptr_t addr, uint16_t value) {
  vb::Board& b = vb::Board::get();
  if (vb::in_fsmc_bank(addr)) {
    b.fsmc_write(addr, value);
    return;
  }
  b.write(addr, value, 16);
}
void hw_write8(uintptr_t addr, uint8_t value) { vb::Board::get().write(addr, value, 8); }
