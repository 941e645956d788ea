/*
 * Packs the init structures into the FSMC bank 1 registers and switches a bank on or off.
 * FSMC_NORSRAMInit replaces a bank's whole control word, so FSMC_NORSRAMCmd must be called after
 * it, even for a bank that was already running.
 */
#include "stm32f4xx_fsmc.h"

namespace {

// Timing register layout (BTRx and BWTRx): ADDSET 3:0, ADDHLD 7:4,
// DATAST 15:8, BUSTURN 19:16, CLKDIV 23:20, DATLAT 27:24, ACCMOD 29:28.
uint32_t timing_word(const FSMC_NORSRAMTimingInitTypeDef* t, bool with_bus_turn) {
  uint32_t w = (t->FSMC_AddressSetupTime & 0xFu) | ((t->FSMC_AddressHoldTime & 0xFu) << 4) |
               ((t->FSMC_DataSetupTime & 0xFFu) << 8) | (t->FSMC_AccessMode & 0x30000000u);
  // The write timing word is built without these three fields, whatever the structure holds.
  if (with_bus_turn) {
    w |= ((t->FSMC_BusTurnAroundDuration & 0xFu) << 16) | ((t->FSMC_CLKDivision & 0xFu) << 20) |
         ((t->FSMC_DataLatency & 0xFu) << 24);
  }
  return w;
}

}  // namespace

void FSMC_NORSRAMInit(FSMC_NORSRAMInitTypeDef* init) {
  // Masking leaves an even index from 0 to 6: for 2, control is BTCR[2], timing BTCR[3] and write
  // timing BWTR[2].
  const uint32_t bank = init->FSMC_Bank & 6u;
  uint32_t bcr = init->FSMC_DataAddressMux | init->FSMC_MemoryType | init->FSMC_MemoryDataWidth |
                 init->FSMC_BurstAccessMode | init->FSMC_AsynchronousWait | init->FSMC_WaitSignalPolarity |
                 init->FSMC_WrapMode | init->FSMC_WaitSignalActive | init->FSMC_WriteOperation |
                 init->FSMC_WaitSignal | init->FSMC_ExtendedMode | init->FSMC_WriteBurst;
  if (init->FSMC_MemoryType == FSMC_MemoryType_NOR) {
    bcr |= FSMC_BCR_FACCEN;
  }
  // The bank stays disabled until FSMC_NORSRAMCmd.
  FSMC_Bank1->BTCR[bank] = bcr;
  FSMC_Bank1->BTCR[bank + 1] = timing_word(init->FSMC_ReadWriteTimingStruct, true);
  if (init->FSMC_ExtendedMode == FSMC_ExtendedMode_Enable) {
    FSMC_Bank1E->BWTR[bank] = timing_word(init->FSMC_WriteTimingStruct, false);
  } else {
    // Without extended mode the write timing structure is never read, so its pointer need not be
    // set.
    FSMC_Bank1E->BWTR[bank] = 0x0FFFFFFFu;
  }
}

void FSMC_NORSRAMCmd(uint32_t bank, FunctionalState state) {
  if (state != DISABLE) {
    FSMC_Bank1->BTCR[bank & 6u] |= FSMC_BCR_MBKEN;
  } else {
    FSMC_Bank1->BTCR[bank & 6u] &= ~FSMC_BCR_MBKEN;
  }
}
