// Byte access to the 256-byte AT24Cxx-family EEPROM at bus address 0x50 on
// the EEPROM I2C bus. Every access is one complete bus transaction; there are
// no page writes and no sequential reads. Bus failures are not reported: a
// missing acknowledge is ignored and the transaction runs on to its stop, so
// an absent device reads 0xFF and takes writes without notice.
#pragma once
#include "myiic.h"

#define AT24C02 255
#define EE_TYPE AT24C02

// Address of the presence marker 0x55 used by AT24CXX_Check.
#define AT24CXX_CHECK_ADDR 255

void AT24CXX_Init(void);
// Random read: dummy write of the address, repeated start, one byte, NACK.
u8 AT24CXX_ReadOneByte(u16 ReadAddr);
// Byte write, then a fixed 10 ms for the device's write cycle.
void AT24CXX_WriteOneByte(u16 WriteAddr, u8 DataToWrite);
// The low `Len` bytes of `DataToWrite`, least significant at `WriteAddr`.
// Positions beyond the 4 bytes of the value are written as 0.
void AT24CXX_WriteLenByte(u16 WriteAddr, u32 DataToWrite, u8 Len);
// `Len` bytes read highest address first; the byte at `ReadAddr` ends as the
// least significant. With `Len` above 4 the bytes beyond the fourth are read
// and drop out of the 32-bit result.
u32 AT24CXX_ReadLenByte(u16 ReadAddr, u8 Len);
// 0 when address 255 holds (or now takes) 0x55, 1 when it does not.
u8 AT24CXX_Check(void);
// Consecutive bytes, one transaction each; addresses wrap at 16 bits.
void AT24CXX_Read(u16 ReadAddr, u8* pBuffer, u16 NumToRead);
void AT24CXX_Write(u16 WriteAddr, u8* pBuffer, u16 NumToWrite);
