#include "24cxx.h"

#include "delay.h"

// Control byte of the address phase: block number (address / 256) in bits 3:1.
static u8 control_byte(u16 addr) { return static_cast<u8>(0xA0 + ((addr / 256) << 1)); }

void AT24CXX_Init(void) { IIC_Init(); }

u8 AT24CXX_ReadOneByte(u16 ReadAddr) {
  IIC_Start();
  IIC_Send_Byte(control_byte(ReadAddr));
  IIC_Wait_Ack();
  IIC_Send_Byte(static_cast<u8>(ReadAddr % 256));
  IIC_Wait_Ack();
  IIC_Start();
  IIC_Send_Byte(0xA1);
  IIC_Wait_Ack();
  const u8 temp = IIC_Read_Byte(0);
  IIC_Stop();
  return temp;
}

void AT24CXX_WriteOneByte(u16 WriteAddr, u8 DataToWrite) {
  IIC_Start();
  IIC_Send_Byte(control_byte(WriteAddr));
  IIC_Wait_Ack();
  IIC_Send_Byte(static_cast<u8>(WriteAddr % 256));
  IIC_Wait_Ack();
  IIC_Send_Byte(DataToWrite);
  IIC_Wait_Ack();
  IIC_Stop();
  // The device is not polled for the end of its write cycle.
  delay_ms(10);
}

void AT24CXX_WriteLenByte(u16 WriteAddr, u32 DataToWrite, u8 Len) {
  for (u8 t = 0; t < Len; t++) {
    // A shift by 32 or more is undefined; those positions hold 0.
    const u8 b = t < 4 ? static_cast<u8>((DataToWrite >> (8 * t)) & 0xFF) : 0;
    AT24CXX_WriteOneByte(static_cast<u16>(WriteAddr + t), b);
  }
}

u32 AT24CXX_ReadLenByte(u16 ReadAddr, u8 Len) {
  u32 temp = 0;
  for (u8 t = 0; t < Len; t++) {
    temp <<= 8;
    temp += AT24CXX_ReadOneByte(static_cast<u16>(ReadAddr + Len - t - 1));
  }
  return temp;
}

u8 AT24CXX_Check(void) {
  u8 temp = AT24CXX_ReadOneByte(AT24CXX_CHECK_ADDR);
  if (temp == 0x55) return 0;
  // A fresh device: write the marker and read it back.
  AT24CXX_WriteOneByte(AT24CXX_CHECK_ADDR, 0x55);
  temp = AT24CXX_ReadOneByte(AT24CXX_CHECK_ADDR);
  if (temp == 0x55) return 0;
  return 1;
}

void AT24CXX_Read(u16 ReadAddr, u8* pBuffer, u16 NumToRead) {
  while (NumToRead) {
    *pBuffer++ = AT24CXX_ReadOneByte(ReadAddr++);
    NumToRead--;
  }
}

void AT24CXX_Write(u16 WriteAddr, u8* pBuffer, u16 NumToWrite) {
  while (NumToWrite--) {
    AT24CXX_WriteOneByte(WriteAddr, *pBuffer);
    WriteAddr++;
    pBuffer++;
  }
}
