/*
 * Changes the controller's basic configuration one field at a time. Each register packs several
 * unrelated fields, so a setter reads the register, replaces its own bits and writes the result
 * back, which lets the setters be called in turn without undoing one another. Only the reset and
 * the PLL enable wait for anything; the other setters return as soon as the write is done. The
 * memory port target and the text or graphic mode decide what later writes to the memory data port
 * mean.
 */
#include "qx560_chip.h"

// Every setter: QX560_RegisterUpdate(register, bits cleared, bits set).

void QX560_SW_Reset(void) {
  // The update leaves the other bits of register 0x00 as they were read. If the poll limit runs
  // out, the function still returns normally, so a return alone does not prove that the reset
  // ended.
  QX560_RegisterUpdate(QX560_REG_RESET, 0x00, 0x01);
  // Register 0x00 stays selected: data reads alone watch the reset finish.
  QX560_WaitSelectedRegister(0x01, false, "QX560_SW_Reset");
}

void Enable_PLL(void) {
  // The bit is set first and the delay follows, so the caller's next access comes after the pause.
  QX560_RegisterUpdate(QX560_REG_CHIP_CONFIG, 0x00, 0x80);
  Delay_us(1);
}

// Sleep and wake-up only change the request bit. Check_Power_is_Saving and Check_Power_is_Normal
// poll the status bit that shows the state.
void QX560_Sleep(void) { QX560_RegisterUpdate(QX560_REG_CHIP_CONFIG, 0x00, 0x40); }
void QX560_WakeUp(void) { QX560_RegisterUpdate(QX560_REG_CHIP_CONFIG, 0x40, 0x00); }
void Key_Scan_Enable(void) { QX560_RegisterUpdate(QX560_REG_CHIP_CONFIG, 0x00, 0x20); }
void Key_Scan_Disable(void) { QX560_RegisterUpdate(QX560_REG_CHIP_CONFIG, 0x20, 0x00); }
// Panel output codes in bits 4:3 are 00 for 24 bit, 01 for 18 bit, 10 for 16 bit and 11 for LVDS.
void TFT_24bit(void) { QX560_RegisterUpdate(QX560_REG_CHIP_CONFIG, 0x18, 0x00); }
void TFT_18bit(void) { QX560_RegisterUpdate(QX560_REG_CHIP_CONFIG, 0x10, 0x08); }
void TFT_16bit(void) { QX560_RegisterUpdate(QX560_REG_CHIP_CONFIG, 0x08, 0x10); }
void TFT_LVDS(void) { QX560_RegisterUpdate(QX560_REG_CHIP_CONFIG, 0x00, 0x18); }
void QX560_I2CM_Enable(void) { QX560_RegisterUpdate(QX560_REG_CHIP_CONFIG, 0x00, 0x04); }
void QX560_I2CM_Disable(void) { QX560_RegisterUpdate(QX560_REG_CHIP_CONFIG, 0x04, 0x00); }
void Host_Bus_8bit(void) { QX560_RegisterUpdate(QX560_REG_CHIP_CONFIG, 0x01, 0x00); }
void Host_Bus_16bit(void) { QX560_RegisterUpdate(QX560_REG_CHIP_CONFIG, 0x00, 0x01); }

// These touch bits 7:6 only, so the scan directions in the same register survive: 0xC6 becomes
// 0x46 under RGB_16b_16bpp. The bus width has to be set separately to match the pair chosen.
void RGB_8b_8bpp(void) { QX560_RegisterUpdate(QX560_REG_MEM_ACCESS, 0xC0, 0x00); }
void RGB_8b_16bpp(void) { QX560_RegisterUpdate(QX560_REG_MEM_ACCESS, 0x80, 0x40); }
void RGB_8b_24bpp(void) { QX560_RegisterUpdate(QX560_REG_MEM_ACCESS, 0xC0, 0x00); }
void RGB_16b_8bpp(void) { QX560_RegisterUpdate(QX560_REG_MEM_ACCESS, 0x40, 0x80); }
void RGB_16b_16bpp(void) { QX560_RegisterUpdate(QX560_REG_MEM_ACCESS, 0x80, 0x40); }
void RGB_16b_24bpp_mode1(void) { QX560_RegisterUpdate(QX560_REG_MEM_ACCESS, 0xC0, 0x00); }
void RGB_16b_24bpp_mode2(void) { QX560_RegisterUpdate(QX560_REG_MEM_ACCESS, 0x00, 0xC0); }

// Read and write directions use the same four codes, three bits apart: 0 left to right, 1 right to
// left, 2 top down, 3 bottom up. One can be changed without the other.
void MemRead_Left_Right_Top_Down(void) { QX560_RegisterUpdate(QX560_REG_MEM_ACCESS, 0x30, 0x00); }
void MemRead_Right_Left_Top_Down(void) { QX560_RegisterUpdate(QX560_REG_MEM_ACCESS, 0x20, 0x10); }
void MemRead_Top_Down_Left_Right(void) { QX560_RegisterUpdate(QX560_REG_MEM_ACCESS, 0x10, 0x20); }
void MemRead_Down_Top_Left_Right(void) { QX560_RegisterUpdate(QX560_REG_MEM_ACCESS, 0x00, 0x30); }
void MemWrite_Left_Right_Top_Down(void) { QX560_RegisterUpdate(QX560_REG_MEM_ACCESS, 0x06, 0x00); }
void MemWrite_Right_Left_Top_Down(void) { QX560_RegisterUpdate(QX560_REG_MEM_ACCESS, 0x04, 0x02); }
void MemWrite_Top_Down_Left_Right(void) { QX560_RegisterUpdate(QX560_REG_MEM_ACCESS, 0x02, 0x04); }
void MemWrite_Down_Top_Left_Right(void) { QX560_RegisterUpdate(QX560_REG_MEM_ACCESS, 0x00, 0x06); }

void Interrupt_Active_Low(void) { QX560_RegisterUpdate(QX560_REG_INPUT_CONTROL, 0x80, 0x00); }
void Interrupt_Active_High(void) { QX560_RegisterUpdate(QX560_REG_INPUT_CONTROL, 0x00, 0x80); }
void ExtInterrupt_Debounce(void) { QX560_RegisterUpdate(QX560_REG_INPUT_CONTROL, 0x00, 0x40); }
void ExtInterrupt_Nodebounce(void) { QX560_RegisterUpdate(QX560_REG_INPUT_CONTROL, 0x40, 0x00); }
// Bit 4 chooses edge (1) or level (0), and bit 5 chooses high or rising (1) against low or falling
// (0); a rising edge therefore sets both.
void ExtInterrupt_Input_Low_Level_Trigger(void) { QX560_RegisterUpdate(QX560_REG_INPUT_CONTROL, 0x30, 0x00); }
void ExtInterrupt_Input_Falling_Edge_Trigger(void) { QX560_RegisterUpdate(QX560_REG_INPUT_CONTROL, 0x20, 0x10); }
void ExtInterrupt_Input_High_Level_Trigger(void) { QX560_RegisterUpdate(QX560_REG_INPUT_CONTROL, 0x10, 0x20); }
void ExtInterrupt_Input_Rising_Edge_Trigger(void) { QX560_RegisterUpdate(QX560_REG_INPUT_CONTROL, 0x00, 0x30); }
void LVDS_Format1(void) { QX560_RegisterUpdate(QX560_REG_INPUT_CONTROL, 0x08, 0x00); }
void LVDS_Format2(void) { QX560_RegisterUpdate(QX560_REG_INPUT_CONTROL, 0x00, 0x08); }
void Graphic_Mode(void) { QX560_RegisterUpdate(QX560_REG_INPUT_CONTROL, 0x04, 0x00); }
void Text_Mode(void) { QX560_RegisterUpdate(QX560_REG_INPUT_CONTROL, 0x00, 0x04); }
// The target stays in force until changed, so after loading the cursor or palette RAM, SDRAM must
// be selected again before pixels are written. Code 01 has no setter here.
void Memory_Select_SDRAM(void) { QX560_RegisterUpdate(QX560_REG_INPUT_CONTROL, 0x03, 0x00); }
void Memory_Select_Graphic_Cursor_RAM(void) { QX560_RegisterUpdate(QX560_REG_INPUT_CONTROL, 0x01, 0x02); }
void Memory_Select_Color_Palette_RAM(void) { QX560_RegisterUpdate(QX560_REG_INPUT_CONTROL, 0x00, 0x03); }
