/*
 * Sets up the FSMC as a 16-bit bus to the display controller and carries commands, data and status
 * over it at two fixed addresses. Parallel_Init must run before any of the access functions, since
 * it starts the clocks, hands the pins to the FSMC and enables the bank. The busy-loop delays need
 * no set-up, while test_FSMCIO needs both the bus and the console.
 */
#include "hostbus.h"

#include <stdio.h>

void Parallel_Init(void) {
#if STM32_FSMC_16
  FSMC_Init_16();
#endif
}

void FSMC_Init_16(void) {
  GPIO_InitTypeDef GPIO_InitStructure;
  FSMC_NORSRAMInitTypeDef FSMC_NORSRAMInitStructure;
  FSMC_NORSRAMTimingInitTypeDef readWriteTiming;
  FSMC_NORSRAMTimingInitTypeDef writeTiming;

  // Clocks come first: a port or the FSMC takes no register writes until its clock runs.
  RCC_AHB1PeriphClockCmd(0x7A, ENABLE);  // ports B, D, E, F, G
  RCC_AHB3PeriphClockCmd(RCC_AHB3Periph_FSMC, ENABLE);

  // The port-B record names no pin: port B's lines belong to the touch and
  // EEPROM buses, which set them up themselves.
  GPIO_InitStructure.GPIO_Pin = 0;
  GPIO_InitStructure.GPIO_Mode = GPIO_Mode_OUT;
  GPIO_InitStructure.GPIO_OType = GPIO_OType_PP;
  GPIO_InitStructure.GPIO_Speed = GPIO_Speed_50MHz;
  GPIO_InitStructure.GPIO_PuPd = GPIO_PuPd_UP;
  GPIO_Init(GPIOB, &GPIO_InitStructure);

  // PG15: the controller's reset line, an output at the latch's level.
  GPIO_InitStructure.GPIO_Pin = GPIO_Pin_15;
  GPIO_InitStructure.GPIO_Mode = GPIO_Mode_OUT;
  GPIO_InitStructure.GPIO_OType = GPIO_OType_PP;
  GPIO_InitStructure.GPIO_Speed = GPIO_Speed_50MHz;
  GPIO_InitStructure.GPIO_PuPd = GPIO_PuPd_UP;
  GPIO_Init(GPIOG, &GPIO_InitStructure);

  // One record serves four ports from here on; only the pin mask changes between the calls.
  GPIO_InitStructure.GPIO_Mode = GPIO_Mode_AF;
  GPIO_InitStructure.GPIO_OType = GPIO_OType_PP;
  GPIO_InitStructure.GPIO_Speed = GPIO_Speed_100MHz;
  GPIO_InitStructure.GPIO_PuPd = GPIO_PuPd_UP;
  // The masks must name the same pins as the alternate-function calls below: 0xC733 is bits 0, 1,
  // 4, 5, 8, 9, 10, 14 and 15, and 0xFF80 is bits 7 to 15.
  GPIO_InitStructure.GPIO_Pin = 0xC733;
  GPIO_Init(GPIOD, &GPIO_InitStructure);
  GPIO_InitStructure.GPIO_Pin = 0xFF80;
  GPIO_Init(GPIOE, &GPIO_InitStructure);
  // PF12 carries address line A6, which tells commands from data; PG12, set next, is chip select
  // NE4.
  GPIO_InitStructure.GPIO_Pin = 0x1000;
  GPIO_Init(GPIOF, &GPIO_InitStructure);
  GPIO_InitStructure.GPIO_Pin = 0x1000;
  GPIO_Init(GPIOG, &GPIO_InitStructure);

  // PD4 and PD5 are the read and write strobes; the other pins here and PE7 to PE15 make up the 16
  // data lines.
  static const u8 kPortD[] = {0, 1, 4, 5, 8, 9, 10, 14, 15};
  for (u8 pin : kPortD) GPIO_PinAFConfig(GPIOD, pin, GPIO_AF_FSMC);
  for (u8 pin = 7; pin <= 15; pin++) GPIO_PinAFConfig(GPIOE, pin, GPIO_AF_FSMC);
  GPIO_PinAFConfig(GPIOF, GPIO_PinSource12, GPIO_AF_FSMC);
  GPIO_PinAFConfig(GPIOG, GPIO_PinSource12, GPIO_AF_FSMC);

  // Read timing, in HCLK cycles: 15 + 60 set-up cycles against 3 + 2 for a write, so reads are far
  // slower than the pixel stream.
  readWriteTiming.FSMC_AddressSetupTime = 15;
  readWriteTiming.FSMC_AddressHoldTime = 0;
  readWriteTiming.FSMC_DataSetupTime = 60;
  readWriteTiming.FSMC_BusTurnAroundDuration = 0;
  readWriteTiming.FSMC_CLKDivision = 0;
  readWriteTiming.FSMC_DataLatency = 0;
  readWriteTiming.FSMC_AccessMode = FSMC_AccessMode_A;

  writeTiming.FSMC_AddressSetupTime = 3;
  writeTiming.FSMC_AddressHoldTime = 0;
  writeTiming.FSMC_DataSetupTime = 2;
  writeTiming.FSMC_BusTurnAroundDuration = 0;
  writeTiming.FSMC_CLKDivision = 0;
  writeTiming.FSMC_DataLatency = 0;
  writeTiming.FSMC_AccessMode = FSMC_AccessMode_A;

  // Region 4 of bank 1 starts at 0x6C000000, the base of LCD_BASE0 and LCD_BASE1; the three must
  // change together.
  FSMC_NORSRAMInitStructure.FSMC_Bank = FSMC_Bank1_NORSRAM4;
  FSMC_NORSRAMInitStructure.FSMC_DataAddressMux = FSMC_DataAddressMux_Disable;
  FSMC_NORSRAMInitStructure.FSMC_MemoryType = FSMC_MemoryType_SRAM;
  FSMC_NORSRAMInitStructure.FSMC_MemoryDataWidth = FSMC_MemoryDataWidth_16b;
  FSMC_NORSRAMInitStructure.FSMC_BurstAccessMode = FSMC_BurstAccessMode_Disable;
  FSMC_NORSRAMInitStructure.FSMC_AsynchronousWait = FSMC_AsynchronousWait_Disable;
  FSMC_NORSRAMInitStructure.FSMC_WaitSignalPolarity = FSMC_WaitSignalPolarity_Low;
  FSMC_NORSRAMInitStructure.FSMC_WrapMode = FSMC_WrapMode_Disable;
  FSMC_NORSRAMInitStructure.FSMC_WaitSignalActive = FSMC_WaitSignalActive_BeforeWaitState;
  FSMC_NORSRAMInitStructure.FSMC_WriteOperation = FSMC_WriteOperation_Enable;
  FSMC_NORSRAMInitStructure.FSMC_WaitSignal = FSMC_WaitSignal_Disable;
  // Gives writes a timing of their own. Without it the bank would use the slow read timing for
  // both directions.
  FSMC_NORSRAMInitStructure.FSMC_ExtendedMode = FSMC_ExtendedMode_Enable;
  FSMC_NORSRAMInitStructure.FSMC_WriteBurst = FSMC_WriteBurst_Disable;
  // Both timing records are locals, so these pointers hold only until this function returns; the
  // init call below uses them before that.
  FSMC_NORSRAMInitStructure.FSMC_ReadWriteTimingStruct = &readWriteTiming;
  FSMC_NORSRAMInitStructure.FSMC_WriteTimingStruct = &writeTiming;

  FSMC_NORSRAMInit(&FSMC_NORSRAMInitStructure);
  FSMC_NORSRAMCmd(FSMC_Bank1_NORSRAM4, ENABLE);
}

void FSMC_IO_Init(void) { FSMC_Init_16(); }

// On a 16-bit bank, byte address bit n + 1 appears on line An. Offset 0x7E sets bits 1 to 6 and
// leaves A6 low; offset 0x80 sets bit 7 and drives A6 high.
void FMSC_16_CmdWrite(u8 cmd) { hw_write16(LCD_BASE0, cmd); }
// The byte is widened, so the upper eight data lines carry 0; the pixel variant uses all sixteen.
void FMSC_16_DataWrite(u8 data) { hw_write16(LCD_BASE1, data); }
void FMSC_16_DataWrite_Pixel(u16 data) { hw_write16(LCD_BASE1, data); }
u8 FMSC_16_StatusRead(void) { return static_cast<u8>(hw_read16(LCD_BASE0)); }
u16 FMSC_16_DataRead(void) { return hw_read16(LCD_BASE1); }

// Fixed pass counts per unit; the loop itself is the seam's busy-loop
// primitive, which on the chip keeps every pass whatever the optimiser does.
void Delay_us(u16 time) { hw_busy_loop(time, 12); }

void Delay_ms(u16 time) { hw_busy_loop(time, 12000); }

// The status needs no register selection, but register 0x01 must be selected by a command before
// its value can be read. It stays selected afterwards.
void test_FSMCIO(void) {
  const u8 status = LCD_StatusRead();
  printf("Status:0x%X\r\n", status);
  LCD_CmdWrite(0x01);
  printf("R01h:0x%X\r\n", LCD_DataRead() & 0xFF);
}
