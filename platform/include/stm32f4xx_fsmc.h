// FSMC NOR/SRAM bank set-up.
#pragma once
#include "stm32f4xx.h"

// Describes one NOR/SRAM bank of the FSMC as plain values that the init call packs into the bank's
// registers. The caller fills a timing struct, points the bank struct at it and passes that to
// FSMC_NORSRAMInit, then switches the bank on with FSMC_NORSRAMCmd. The option macros are already
// shifted to their register positions, so they combine by OR without further shifting. The FSMC
// clock must be running before either call, or the register writes are lost.
typedef struct {
  uint32_t FSMC_AddressSetupTime;       // HCLK cycles, 0-15
  uint32_t FSMC_AddressHoldTime;        // HCLK cycles, 1-15
  // At the 168 MHz HCLK one cycle lasts about 5.95 ns, so a value of 9 gives roughly 54 ns.
  uint32_t FSMC_DataSetupTime;          // HCLK cycles, 1-255
  uint32_t FSMC_BusTurnAroundDuration;  // HCLK cycles, 0-15
  uint32_t FSMC_CLKDivision;            // 1-15 (synchronous only)
  uint32_t FSMC_DataLatency;            // 2-17 (synchronous only)
  uint32_t FSMC_AccessMode;
} FSMC_NORSRAMTimingInitTypeDef;

typedef struct {
  uint32_t FSMC_Bank;
  uint32_t FSMC_DataAddressMux;
  uint32_t FSMC_MemoryType;
  uint32_t FSMC_MemoryDataWidth;
  uint32_t FSMC_BurstAccessMode;
  uint32_t FSMC_AsynchronousWait;
  uint32_t FSMC_WaitSignalPolarity;
  uint32_t FSMC_WrapMode;
  uint32_t FSMC_WaitSignalActive;
  uint32_t FSMC_WriteOperation;
  uint32_t FSMC_WaitSignal;
  uint32_t FSMC_ExtendedMode;
  uint32_t FSMC_WriteBurst;
  FSMC_NORSRAMTimingInitTypeDef* FSMC_ReadWriteTimingStruct;
  // Write timing counts only with FSMC_ExtendedMode_Enable; otherwise the read/write timing covers
  // both directions.
  FSMC_NORSRAMTimingInitTypeDef* FSMC_WriteTimingStruct;
} FSMC_NORSRAMInitTypeDef;

// Bank numbers are the index of the bank's control register in BTCR.
#define FSMC_Bank1_NORSRAM1 ((uint32_t)0x00000000)
// Steps of two because control and timing registers alternate in BTCR: bank 2 has its control at
// index 2 and its timing at index 3.
#define FSMC_Bank1_NORSRAM2 ((uint32_t)0x00000002)
#define FSMC_Bank1_NORSRAM3 ((uint32_t)0x00000004)
#define FSMC_Bank1_NORSRAM4 ((uint32_t)0x00000006)

// Control register (BCRx) bits.
#define FSMC_DataAddressMux_Enable ((uint32_t)0x00000002)
#define FSMC_DataAddressMux_Disable ((uint32_t)0x00000000)
#define FSMC_MemoryType_SRAM ((uint32_t)0x00000000)
#define FSMC_MemoryType_PSRAM ((uint32_t)0x00000004)
#define FSMC_MemoryType_NOR ((uint32_t)0x00000008)
#define FSMC_MemoryDataWidth_8b ((uint32_t)0x00000000)
#define FSMC_MemoryDataWidth_16b ((uint32_t)0x00000010)
#define FSMC_BurstAccessMode_Disable ((uint32_t)0x00000000)
#define FSMC_BurstAccessMode_Enable ((uint32_t)0x00000100)
#define FSMC_WaitSignalPolarity_Low ((uint32_t)0x00000000)
#define FSMC_WaitSignalPolarity_High ((uint32_t)0x00000200)
#define FSMC_WrapMode_Disable ((uint32_t)0x00000000)
#define FSMC_WrapMode_Enable ((uint32_t)0x00000400)
#define FSMC_WaitSignalActive_BeforeWaitState ((uint32_t)0x00000000)
#define FSMC_WaitSignalActive_DuringWaitState ((uint32_t)0x00000800)
#define FSMC_WriteOperation_Disable ((uint32_t)0x00000000)
// A 16-bit SRAM bank that accepts writes combines 0x0010 and 0x1000 into 0x1010.
#define FSMC_WriteOperation_Enable ((uint32_t)0x00001000)
#define FSMC_WaitSignal_Disable ((uint32_t)0x00000000)
#define FSMC_WaitSignal_Enable ((uint32_t)0x00002000)
#define FSMC_ExtendedMode_Disable ((uint32_t)0x00000000)
#define FSMC_ExtendedMode_Enable ((uint32_t)0x00004000)
#define FSMC_AsynchronousWait_Disable ((uint32_t)0x00000000)
#define FSMC_AsynchronousWait_Enable ((uint32_t)0x00008000)
#define FSMC_WriteBurst_Disable ((uint32_t)0x00000000)
#define FSMC_WriteBurst_Enable ((uint32_t)0x00080000)

// These codes sit in bits 29:28 of the timing registers, not in BCRx, and take effect only in
// extended mode.
#define FSMC_AccessMode_A ((uint32_t)0x00000000)
#define FSMC_AccessMode_B ((uint32_t)0x10000000)
#define FSMC_AccessMode_C ((uint32_t)0x20000000)
#define FSMC_AccessMode_D ((uint32_t)0x30000000)

// BCRx bit 0: memory bank enable; bit 6: flash access enable (NOR only).
#define FSMC_BCR_MBKEN ((uint32_t)0x00000001)
#define FSMC_BCR_FACCEN ((uint32_t)0x00000040)

// No option macro carries FSMC_BCR_MBKEN, so enabling the bank is left to FSMC_NORSRAMCmd
// afterwards.
void FSMC_NORSRAMInit(FSMC_NORSRAMInitTypeDef* FSMC_NORSRAMInitStruct);
void FSMC_NORSRAMCmd(uint32_t FSMC_Bank, FunctionalState NewState);
