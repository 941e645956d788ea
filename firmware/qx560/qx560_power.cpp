/*
 * Gives direct access to the power mode, the I2C master, the GPIO ports and the key-scan unit,
 * mostly as one whole-register write or read per call. An I2C transfer is built by the caller:
 * load a byte, issue a command, poll the status until the transfer ends, then check the result.
 * Only the key-scan setters keep the other bits of their register.
 */
#include "qx560_power.h"

void Power_Normal_Mode(void) { LCD_RegisterWrite(QX560_REG_POWER_MODE, 0x00); }
void Power_Saving_Standby_Mode(void) {
  // Mode 1 is written with bit 7 clear first, then again with bit 7 set; suspend and sleep set bit
  // 7 in their single write.
  LCD_RegisterWrite(QX560_REG_POWER_MODE, 0x01);
  LCD_RegisterWrite(QX560_REG_POWER_MODE, 0x81);
}
void Power_Saving_Suspend_Mode(void) { LCD_RegisterWrite(QX560_REG_POWER_MODE, 0x82); }
void Power_Saving_Sleep_Mode(void) { LCD_RegisterWrite(QX560_REG_POWER_MODE, 0x83); }

void QX560_I2CM_Clock_Prescale(u16 WX) { QX560_RegisterWrite16(QX560_REG_I2CM_PRESCALE, WX); }
// Only loads the byte; a write command must follow to send it.
void QX560_I2CM_Transmit_Data(u8 temp) { LCD_RegisterWrite(QX560_REG_I2CM_TRANSMIT, temp); }
// Holds the requested byte only once a read command has finished.
u8 QX560_I2CM_Receiver_Data(void) { return LCD_RegisterRead(QX560_REG_I2CM_RECEIVE); }
void QX560_I2CM_Write_With_Start(void) { LCD_RegisterWrite(QX560_REG_I2CM_COMMAND, QX560_I2CM_CMD_WRITE_WITH_START); }
void QX560_I2CM_Write(void) { LCD_RegisterWrite(QX560_REG_I2CM_COMMAND, QX560_I2CM_CMD_WRITE); }
void QX560_I2CM_Read_With_Ack(void) { LCD_RegisterWrite(QX560_REG_I2CM_COMMAND, QX560_I2CM_CMD_READ_WITH_ACK); }
// 0x68 combines read 0x20, NACK 0x08 and stop 0x40, so it suits the last byte and needs no
// separate stop.
void QX560_I2CM_Read_With_Nack(void) { LCD_RegisterWrite(QX560_REG_I2CM_COMMAND, QX560_I2CM_CMD_READ_WITH_NACK); }
void QX560_I2CM_Stop(void) { LCD_RegisterWrite(QX560_REG_I2CM_COMMAND, QX560_I2CM_CMD_STOP); }
u8 QX560_I2CM_Check_Slave_ACK(void) { return (LCD_RegisterRead(QX560_REG_I2CM_STATUS) & 0x80) ? 1 : 0; }
u8 QX560_I2CM_Bus_Busy(void) { return (LCD_RegisterRead(QX560_REG_I2CM_STATUS) & 0x40) ? 1 : 0; }
u8 QX560_I2CM_transmit_Progress(void) { return (LCD_RegisterRead(QX560_REG_I2CM_STATUS) & 0x02) ? 1 : 0; }
u8 QX560_I2CM_Arbitration(void) { return LCD_RegisterRead(QX560_REG_I2CM_STATUS) & 0x01; }

// Replaces the direction of all eight pins, so the caller must supply every bit.
void Set_GPIO_A_In_Out(u8 temp) { LCD_RegisterWrite(QX560_REG_GPIO_A_DIR, temp); }
void Write_GPIO_A_7_0(u8 temp) { LCD_RegisterWrite(QX560_REG_GPIO_A_DATA, temp); }
u8 Read_GPIO_A_7_0(void) { return LCD_RegisterRead(QX560_REG_GPIO_A_DATA); }
void Write_GPIO_B_7_4(u8 temp) { LCD_RegisterWrite(QX560_REG_GPIO_B_DATA, temp); }
u8 Read_GPIO_B_7_0(void) { return LCD_RegisterRead(QX560_REG_GPIO_B_DATA); }
void Set_GPIO_C_In_Out(u8 temp) { LCD_RegisterWrite(QX560_REG_GPIO_C_DIR, temp); }
void Write_GPIO_C_7_0(u8 temp) { LCD_RegisterWrite(QX560_REG_GPIO_C_DATA, temp); }
u8 Read_GPIO_C_7_0(void) { return LCD_RegisterRead(QX560_REG_GPIO_C_DATA); }
void Set_GPIO_D_In_Out(u8 temp) { LCD_RegisterWrite(QX560_REG_GPIO_D_DIR, temp); }
void Write_GPIO_D_7_0(u8 temp) { LCD_RegisterWrite(QX560_REG_GPIO_D_DATA, temp); }
u8 Read_GPIO_D_7_0(void) { return LCD_RegisterRead(QX560_REG_GPIO_D_DATA); }
void Set_GPIO_E_In_Out(u8 temp) { LCD_RegisterWrite(QX560_REG_GPIO_E_DIR, temp); }
void Write_GPIO_E_7_0(u8 temp) { LCD_RegisterWrite(QX560_REG_GPIO_E_DATA, temp); }
u8 Read_GPIO_E_7_0(void) { return LCD_RegisterRead(QX560_REG_GPIO_E_DATA); }
void Set_GPIO_F_In_Out(u8 temp) { LCD_RegisterWrite(QX560_REG_GPIO_F_DIR, temp); }
void Write_GPIO_F_7_0(u8 temp) { LCD_RegisterWrite(QX560_REG_GPIO_F_DATA, temp); }
u8 Read_GPIO_F_7_0(void) { return LCD_RegisterRead(QX560_REG_GPIO_F_DATA); }

void Long_Key_enable(void) { QX560_RegisterUpdate(QX560_REG_KEY_SCAN_CTRL1, 0x00, 0x40); }
// The mask keeps setx within three bits: 0x0D becomes 5. Long key detection in bit 6 is preserved.
void Key_Scan_Freg(u8 setx) { QX560_RegisterUpdate(QX560_REG_KEY_SCAN_CTRL1, 0x0F, setx & 0x07); }
void Key_Scan_Wakeup_Function_Enable(void) { QX560_RegisterUpdate(QX560_REG_KEY_SCAN_CTRL2, 0x00, 0x80); }
// Pass the timing in register position: code 3 is 0x0C, while a plain 3 is masked to 0.
void Long_Key_Timing_Adjustment(u8 setx) { QX560_RegisterUpdate(QX560_REG_KEY_SCAN_CTRL2, 0x00, setx & 0x1C); }
// The mask drops the wake-up and timing bits that share this register.
u8 Numbers_of_Key_Hit(void) { return LCD_RegisterRead(QX560_REG_KEY_SCAN_CTRL2) & 0x03; }
u8 Read_Key_Strobe_Data_0(void) { return LCD_RegisterRead(QX560_REG_KEY_STROBE_0); }
u8 Read_Key_Strobe_Data_1(void) { return LCD_RegisterRead(QX560_REG_KEY_STROBE_1); }
u8 Read_Key_Strobe_Data_2(void) { return LCD_RegisterRead(QX560_REG_KEY_STROBE_2); }
