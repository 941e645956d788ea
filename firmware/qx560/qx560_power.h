// Power modes, I2C master, GPIO and key scan (registers 0xDF-0xFF): the
// power-mode register, the SDRAM registers (written by the bring-up), the
// controller's I2C master, GPIO ports A to F and the key-scan unit. None of
// these operations waits or checks an acknowledge.
#pragma once
#include "qx560_access.h"

// 0x00 normal; 0x01 then 0x81 standby; 0x82 suspend; 0x83 sleep.
constexpr u8 QX560_REG_POWER_MODE = 0xDF;
// SDRAM set-up, written whole by the bring-up: 0xE2, 0xE3 the refresh interval.
constexpr u8 QX560_REG_SDRAM_ATTR = 0xE0;
constexpr u8 QX560_REG_SDRAM_TIMING = 0xE1;
constexpr u8 QX560_REG_SDRAM_REFRESH = 0xE2;  // 0xE2, 0xE3
constexpr u8 QX560_REG_SDRAM_CTRL = 0xE4;
constexpr u8 QX560_REG_I2CM_PRESCALE = 0xE5;  // 0xE5, 0xE6
constexpr u8 QX560_REG_I2CM_TRANSMIT = 0xE7;
constexpr u8 QX560_REG_I2CM_RECEIVE = 0xE8;
constexpr u8 QX560_REG_I2CM_COMMAND = 0xE9;
// 7 slave acknowledge, 6 bus busy, 1 transfer in progress, 0 arbitration.
constexpr u8 QX560_REG_I2CM_STATUS = 0xEA;
constexpr u8 QX560_REG_GPIO_A_DIR = 0xF0;
constexpr u8 QX560_REG_GPIO_A_DATA = 0xF1;
constexpr u8 QX560_REG_GPIO_B_DATA = 0xF2;
constexpr u8 QX560_REG_GPIO_C_DIR = 0xF3;
constexpr u8 QX560_REG_GPIO_C_DATA = 0xF4;
constexpr u8 QX560_REG_GPIO_D_DIR = 0xF5;
constexpr u8 QX560_REG_GPIO_D_DATA = 0xF6;
constexpr u8 QX560_REG_GPIO_E_DIR = 0xF7;
constexpr u8 QX560_REG_GPIO_E_DATA = 0xF8;
constexpr u8 QX560_REG_GPIO_F_DIR = 0xF9;
constexpr u8 QX560_REG_GPIO_F_DATA = 0xFA;
// 6 long key detection, 2:0 key scan frequency (bit 3 written 0).
constexpr u8 QX560_REG_KEY_SCAN_CTRL1 = 0xFB;
// 7 wake-up function, 4:2 long key timing, 1:0 number of keys hit.
constexpr u8 QX560_REG_KEY_SCAN_CTRL2 = 0xFC;
constexpr u8 QX560_REG_KEY_STROBE_0 = 0xFD;
constexpr u8 QX560_REG_KEY_STROBE_1 = 0xFE;
constexpr u8 QX560_REG_KEY_STROBE_2 = 0xFF;

// I2C master commands: 7 start, 6 stop, 5 read, 4 write, 3 NACK after a read.
constexpr u8 QX560_I2CM_CMD_WRITE_WITH_START = 0x90;
constexpr u8 QX560_I2CM_CMD_WRITE = 0x10;
constexpr u8 QX560_I2CM_CMD_READ_WITH_ACK = 0x20;
constexpr u8 QX560_I2CM_CMD_READ_WITH_NACK = 0x68;
constexpr u8 QX560_I2CM_CMD_STOP = 0x40;

void Power_Normal_Mode(void);
// Two writes: 0x01, then register 0xDF selected again and 0x81.
void Power_Saving_Standby_Mode(void);
void Power_Saving_Suspend_Mode(void);
void Power_Saving_Sleep_Mode(void);

void QX560_I2CM_Clock_Prescale(u16 WX);
void QX560_I2CM_Transmit_Data(u8 temp);
u8 QX560_I2CM_Receiver_Data(void);
void QX560_I2CM_Write_With_Start(void);
void QX560_I2CM_Write(void);
void QX560_I2CM_Read_With_Ack(void);
void QX560_I2CM_Read_With_Nack(void);
void QX560_I2CM_Stop(void);
// Status bits as 0 or 1.
u8 QX560_I2CM_Check_Slave_ACK(void);
u8 QX560_I2CM_Bus_Busy(void);
u8 QX560_I2CM_transmit_Progress(void);
u8 QX560_I2CM_Arbitration(void);

void Set_GPIO_A_In_Out(u8 temp);
void Write_GPIO_A_7_0(u8 temp);
u8 Read_GPIO_A_7_0(void);
// Writes the whole byte.
void Write_GPIO_B_7_4(u8 temp);
u8 Read_GPIO_B_7_0(void);
void Set_GPIO_C_In_Out(u8 temp);
void Write_GPIO_C_7_0(u8 temp);
u8 Read_GPIO_C_7_0(void);
void Set_GPIO_D_In_Out(u8 temp);
void Write_GPIO_D_7_0(u8 temp);
u8 Read_GPIO_D_7_0(void);
void Set_GPIO_E_In_Out(u8 temp);
void Write_GPIO_E_7_0(u8 temp);
u8 Read_GPIO_E_7_0(void);
void Set_GPIO_F_In_Out(u8 temp);
void Write_GPIO_F_7_0(u8 temp);
u8 Read_GPIO_F_7_0(void);

void Long_Key_enable(void);
// Bits 3:0 cleared, setx bits 2:0 written into bits 2:0.
void Key_Scan_Freg(u8 setx);
void Key_Scan_Wakeup_Function_Enable(void);
// ORs setx bits 4:2 into bits 4:2 and clears nothing: successive calls add bits.
void Long_Key_Timing_Adjustment(u8 setx);
u8 Numbers_of_Key_Hit(void);  // 0 to 3
u8 Read_Key_Strobe_Data_0(void);
u8 Read_Key_Strobe_Data_1(void);
u8 Read_Key_Strobe_Data_2(void);
