// Chip configuration (registers 0x00-0x03): software reset, PLL enable,
// sleep, key-scan and I2C-master enables, panel output and host bus width,
// host data format, memory read and write directions, interrupt signal and
// external interrupt input, LVDS format, graphic or text mode, and the
// memory behind the memory data port. Each setter is one read-modify-write
// of its field; bits outside the field keep their value.
#pragma once
#include "qx560_access.h"

// Bit 7 PLL reconfiguration (written whole by the PLL set-up), bit 0 software reset.
constexpr u8 QX560_REG_RESET = 0x00;
// 7 PLL enable, 6 sleep, 5 key scan, 4:3 panel output, 2 I2C master, 0 host bus width.
constexpr u8 QX560_REG_CHIP_CONFIG = 0x01;
// 7:6 host data format, 5:4 memory read direction, 2:1 memory write direction.
constexpr u8 QX560_REG_MEM_ACCESS = 0x02;
// 7 interrupt polarity, 6 ext. input debounce, 5:4 ext. input trigger,
// 3 LVDS format, 2 text mode, 1:0 memory port target.
constexpr u8 QX560_REG_INPUT_CONTROL = 0x03;
// Memory data port: pixels or character codes, written after one command write.
constexpr u8 QX560_REG_MEM_PORT = 0x04;
// PLL parameters, written only by the PLL set-up: pixel, memory and core clock.
constexpr u8 QX560_REG_PLL_SCLK_1 = 0x05;
constexpr u8 QX560_REG_PLL_SCLK_2 = 0x06;
constexpr u8 QX560_REG_PLL_MCLK_1 = 0x07;
constexpr u8 QX560_REG_PLL_MCLK_2 = 0x08;
constexpr u8 QX560_REG_PLL_CCLK_1 = 0x09;
constexpr u8 QX560_REG_PLL_CCLK_2 = 0x0A;

// Sets the reset bit, then reads register 0x00 (still selected) until the bit
// reads 0, giving up after QX560_WAIT_POLL_LIMIT reads.
void QX560_SW_Reset(void);
// Sets the PLL enable bit, then waits one unit of the busy-loop delay.
void Enable_PLL(void);
void QX560_Sleep(void);
void QX560_WakeUp(void);
void Key_Scan_Enable(void);
void Key_Scan_Disable(void);
void TFT_24bit(void);
void TFT_18bit(void);
void TFT_16bit(void);
void TFT_LVDS(void);
void QX560_I2CM_Enable(void);
void QX560_I2CM_Disable(void);
void Host_Bus_8bit(void);
void Host_Bus_16bit(void);

// Host data format, register 0x02 bits 7:6. Seven pairs of bus width and
// pixel format share four codes; the bus width itself is register 0x01 bit 0.
void RGB_8b_8bpp(void);          // 00
void RGB_8b_16bpp(void);         // 01
void RGB_8b_24bpp(void);         // 00
void RGB_16b_8bpp(void);         // 10
void RGB_16b_16bpp(void);        // 01
void RGB_16b_24bpp_mode1(void);  // 00
void RGB_16b_24bpp_mode2(void);  // 11

void MemRead_Left_Right_Top_Down(void);
void MemRead_Right_Left_Top_Down(void);
void MemRead_Top_Down_Left_Right(void);
void MemRead_Down_Top_Left_Right(void);
void MemWrite_Left_Right_Top_Down(void);
void MemWrite_Right_Left_Top_Down(void);
void MemWrite_Top_Down_Left_Right(void);
void MemWrite_Down_Top_Left_Right(void);

void Interrupt_Active_Low(void);
void Interrupt_Active_High(void);
void ExtInterrupt_Debounce(void);
void ExtInterrupt_Nodebounce(void);
void ExtInterrupt_Input_Low_Level_Trigger(void);
void ExtInterrupt_Input_Falling_Edge_Trigger(void);
void ExtInterrupt_Input_High_Level_Trigger(void);
void ExtInterrupt_Input_Rising_Edge_Trigger(void);
void LVDS_Format1(void);
void LVDS_Format2(void);
void Graphic_Mode(void);
void Text_Mode(void);
void Memory_Select_SDRAM(void);
void Memory_Select_Graphic_Cursor_RAM(void);
void Memory_Select_Color_Palette_RAM(void);
