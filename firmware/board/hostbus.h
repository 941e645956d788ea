// The 16-bit 8080-style host bus to the display controller, made by the FSMC
// on bank 1 region 4 (chip select NE4). A6 selects command/status (low) or
// data (high). Every entry point is exactly one 16-bit bus cycle.
#pragma once
#include "sys.h"

// Bus chosen at build time: exactly one is 1.
#define STM32_FSMC_8 0
#define STM32_FSMC_16 1
#define STM32_SPI 0

#if (STM32_FSMC_8 + STM32_FSMC_16 + STM32_SPI) != 1
#error "select exactly one host bus"
#endif
#if STM32_FSMC_8 || STM32_SPI
#error "only the 16-bit FSMC bus is implemented"
#endif

#define LCD_BASE0 ((u32)(0x6C000000 | 0x0000007E))  // command write, status read
#define LCD_BASE1 ((u32)(0x6C000000 | 0x00000080))  // data

void Parallel_Init(void);
void FSMC_Init_16(void);
// The same set-up under the name the 480x272 module's sources use.
void FSMC_IO_Init(void);

void FMSC_16_CmdWrite(u8 cmd);
void FMSC_16_DataWrite(u8 data);
void FMSC_16_DataWrite_Pixel(u16 data);
u8 FMSC_16_StatusRead(void);
u16 FMSC_16_DataRead(void);

// Bus-independent entry points.
inline void LCD_CmdWrite(u8 cmd) { FMSC_16_CmdWrite(cmd); }
inline void LCD_DataWrite(u8 data) { FMSC_16_DataWrite(data); }
inline void LCD_DataWrite_Pixel(u16 data) { FMSC_16_DataWrite_Pixel(data); }
inline u8 LCD_StatusRead(void) { return FMSC_16_StatusRead(); }
inline u16 LCD_DataRead(void) { return FMSC_16_DataRead(); }

// Fixed busy loops: 12 and 12000 empty passes a unit, not tied to any clock.
void Delay_us(u16 time);
void Delay_ms(u16 time);

// Prints the status register and register 0x01 on the console.
void test_FSMCIO(void);
