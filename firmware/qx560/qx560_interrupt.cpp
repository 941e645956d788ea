/*
 * Switches single bits in five control registers: interrupt enable, interrupt flags, flag mask,
 * pull-ups and pin functions. Each setter passes one bit either as the bits to clear or as the
 * bits to set, and the other bits are written back as they were read. The three interrupt
 * registers use the same bit for the same source, so enabling, masking and clearing a source
 * differ only in the register and in which argument carries the bit. No state is kept here; the
 * chip's registers hold it all.
 */
#include "qx560_interrupt.h"

// Every setter: QX560_RegisterUpdate(register, bits cleared, bits set).

void Enable_Resume_Interrupt(void) { QX560_RegisterUpdate(QX560_REG_INT_ENABLE, 0, QX560_INT_RESUME); }
// Disabling passes the source's bit as the second argument, the bits to clear, with nothing to
// set. Swapping the last two arguments would turn a disable into an enable without any compile
// error, as both are plain bytes.
void Disable_Resume_Interrupt(void) { QX560_RegisterUpdate(QX560_REG_INT_ENABLE, QX560_INT_RESUME, 0); }
void Enable_ExtInterrupt_Input(void) { QX560_RegisterUpdate(QX560_REG_INT_ENABLE, 0, QX560_INT_EXT_INPUT); }
void Disable_ExtInterrupt_Input(void) { QX560_RegisterUpdate(QX560_REG_INT_ENABLE, QX560_INT_EXT_INPUT, 0); }
void Enable_I2CM_Interrupt(void) { QX560_RegisterUpdate(QX560_REG_INT_ENABLE, 0, QX560_INT_I2CM); }
void Disable_I2CM_Interrupt(void) { QX560_RegisterUpdate(QX560_REG_INT_ENABLE, QX560_INT_I2CM, 0); }
// For example, with 0x04 in the enable register this leaves 0x14: the 0x10 bit is added and the
// source enabled earlier stays on.
void Enable_Vsync_Interrupt(void) { QX560_RegisterUpdate(QX560_REG_INT_ENABLE, 0, QX560_INT_VSYNC); }
void Disable_Vsync_Interrupt(void) { QX560_RegisterUpdate(QX560_REG_INT_ENABLE, QX560_INT_VSYNC, 0); }
void Enable_KeyScan_Interrupt(void) { QX560_RegisterUpdate(QX560_REG_INT_ENABLE, 0, QX560_INT_KEY_SCAN); }
void Disable_KeyScan_Interrupt(void) { QX560_RegisterUpdate(QX560_REG_INT_ENABLE, QX560_INT_KEY_SCAN, 0); }
// DMA, drawing and BTE share the single bit 0x04, so this enables the interrupt for all three
// together, and the flag alone does not tell which of them finished.
void Enable_DMA_Draw_BTE_Interrupt(void) { QX560_RegisterUpdate(QX560_REG_INT_ENABLE, 0, QX560_INT_DMA_DRAW_BTE); }
void Disable_DMA_Draw_BTE_Interrupt(void) { QX560_RegisterUpdate(QX560_REG_INT_ENABLE, QX560_INT_DMA_DRAW_BTE, 0); }
void Enable_PWM1_Interrupt(void) { QX560_RegisterUpdate(QX560_REG_INT_ENABLE, 0, QX560_INT_PWM1); }
void Disable_PWM1_Interrupt(void) { QX560_RegisterUpdate(QX560_REG_INT_ENABLE, QX560_INT_PWM1, 0); }
void Enable_PWM0_Interrupt(void) { QX560_RegisterUpdate(QX560_REG_INT_ENABLE, 0, QX560_INT_PWM0); }
void Disable_PWM0_Interrupt(void) { QX560_RegisterUpdate(QX560_REG_INT_ENABLE, QX560_INT_PWM0, 0); }

// Setting the source's bit on top of the flags just read writes 1 to every
// pending flag as well: each of these clears all flags that were set.
void Clear_Resume_Interrupt_Flag(void) { QX560_RegisterUpdate(QX560_REG_INT_FLAGS, 0, QX560_INT_RESUME); }
void Clear_ExtInterrupt_Input_Flag(void) { QX560_RegisterUpdate(QX560_REG_INT_FLAGS, 0, QX560_INT_EXT_INPUT); }
void Clear_I2CM_Interrupt_Flag(void) { QX560_RegisterUpdate(QX560_REG_INT_FLAGS, 0, QX560_INT_I2CM); }
void Clear_Vsync_Interrupt_Flag(void) { QX560_RegisterUpdate(QX560_REG_INT_FLAGS, 0, QX560_INT_VSYNC); }
void Clear_KeyScan_Interrupt_Flag(void) { QX560_RegisterUpdate(QX560_REG_INT_FLAGS, 0, QX560_INT_KEY_SCAN); }
// This is the same 0x04 bit that the enable function names DMA_Draw_BTE, so it covers the DMA flag
// too.
void Clear_Draw_BTE_Interrupt_Flag(void) { QX560_RegisterUpdate(QX560_REG_INT_FLAGS, 0, QX560_INT_DMA_DRAW_BTE); }
void Clear_PWM1_Interrupt_Flag(void) { QX560_RegisterUpdate(QX560_REG_INT_FLAGS, 0, QX560_INT_PWM1); }
void Clear_PWM0_Interrupt_Flag(void) { QX560_RegisterUpdate(QX560_REG_INT_FLAGS, 0, QX560_INT_PWM0); }

// The mask register works the opposite way to the enable register: a 1 hides the flag. Mask
// functions therefore set the bit and the Enable functions of this group clear it. They leave
// register 0x0B alone, so unmasking a flag does not enable its interrupt.
void Mask_Resume_Interrupt_Flag(void) { QX560_RegisterUpdate(QX560_REG_INT_MASK, 0, QX560_INT_RESUME); }
void Enable_Resume_Interrupt_Flag(void) { QX560_RegisterUpdate(QX560_REG_INT_MASK, QX560_INT_RESUME, 0); }
void Mask_ExtInterrupt_Input_Flag(void) { QX560_RegisterUpdate(QX560_REG_INT_MASK, 0, QX560_INT_EXT_INPUT); }
void Enable_ExtInterrupt_Inpur_Flag(void) { QX560_RegisterUpdate(QX560_REG_INT_MASK, QX560_INT_EXT_INPUT, 0); }
void Mask_I2CM_Interrupt_Flag(void) { QX560_RegisterUpdate(QX560_REG_INT_MASK, 0, QX560_INT_I2CM); }
void Enable_I2CM_Interrupt_Flag(void) { QX560_RegisterUpdate(QX560_REG_INT_MASK, QX560_INT_I2CM, 0); }
void Mask_Vsync_Interrupt_Flag(void) { QX560_RegisterUpdate(QX560_REG_INT_MASK, 0, QX560_INT_VSYNC); }
void Enable_Vsync_Interrupt_Flag(void) { QX560_RegisterUpdate(QX560_REG_INT_MASK, QX560_INT_VSYNC, 0); }
void Mask_KeyScan_Interrupt_Flag(void) { QX560_RegisterUpdate(QX560_REG_INT_MASK, 0, QX560_INT_KEY_SCAN); }
void Enable_KeyScan_Interrupt_Flag(void) { QX560_RegisterUpdate(QX560_REG_INT_MASK, QX560_INT_KEY_SCAN, 0); }
// Masks the shared 0x04 bit, so DMA completion is hidden along with drawing and BTE.
void Mask_Draw_BTE_Interrupt_Flag(void) { QX560_RegisterUpdate(QX560_REG_INT_MASK, 0, QX560_INT_DMA_DRAW_BTE); }
void Enable_Draw_BTE_Interrupt_Flag(void) { QX560_RegisterUpdate(QX560_REG_INT_MASK, QX560_INT_DMA_DRAW_BTE, 0); }
void Mask_PWM1_Interrupt_Flag(void) { QX560_RegisterUpdate(QX560_REG_INT_MASK, 0, QX560_INT_PWM1); }
void Enable_PWM1_Interrupt_Flag(void) { QX560_RegisterUpdate(QX560_REG_INT_MASK, QX560_INT_PWM1, 0); }
void Mask_PWM0_Interrupt_Flag(void) { QX560_RegisterUpdate(QX560_REG_INT_MASK, 0, QX560_INT_PWM0); }
void Enable_PWM0_Interrupt_Flag(void) { QX560_RegisterUpdate(QX560_REG_INT_MASK, QX560_INT_PWM0, 0); }

// Returns all eight flags in one byte, to be tested with the QX560_INT_ constants; 0x14 means
// Vsync and DMA/draw/BTE are both pending. Reading does not clear them. Call it before any Clear
// function and keep the result, because a clear removes the other pending flags as well.
u8 Read_Interrupt_status(void) { return LCD_RegisterRead(QX560_REG_INT_FLAGS); }

// Ports F, E, D and C take bits 5 down to 2, and the two halves of the host data bus take bits 1
// and 0. Each bit switches the pull-ups of a whole group, not of one pin: with 0x03 in the
// register, enabling port C gives 0x07.
void Enable_GPIOF_PullUp(void) { QX560_RegisterUpdate(QX560_REG_PULL_UP, 0x00, 0x20); }
void Disable_GPIOF_PullUp(void) { QX560_RegisterUpdate(QX560_REG_PULL_UP, 0x20, 0x00); }
void Enable_GPIOE_PullUp(void) { QX560_RegisterUpdate(QX560_REG_PULL_UP, 0x00, 0x10); }
void Disable_GPIOE_PullUp(void) { QX560_RegisterUpdate(QX560_REG_PULL_UP, 0x10, 0x00); }
void Enable_GPIOD_PullUp(void) { QX560_RegisterUpdate(QX560_REG_PULL_UP, 0x00, 0x08); }
void Disable_GPIOD_PullUp(void) { QX560_RegisterUpdate(QX560_REG_PULL_UP, 0x08, 0x00); }
void Enable_GPIOC_PullUp(void) { QX560_RegisterUpdate(QX560_REG_PULL_UP, 0x00, 0x04); }
void Disable_GPIOC_PullUp(void) { QX560_RegisterUpdate(QX560_REG_PULL_UP, 0x04, 0x00); }
// Bit 1 covers the upper eight host data lines and bit 0 the lower eight, so a full 16-bit bus
// needs both calls.
void Enable_XDB15_8_PullUp(void) { QX560_RegisterUpdate(QX560_REG_PULL_UP, 0x00, 0x02); }
void Disable_XDB15_8_PullUp(void) { QX560_RegisterUpdate(QX560_REG_PULL_UP, 0x02, 0x00); }
void Enable_XDB7_0_PullUp(void) { QX560_RegisterUpdate(QX560_REG_PULL_UP, 0x00, 0x01); }
void Disable_XDB7_0_PullUp(void) { QX560_RegisterUpdate(QX560_REG_PULL_UP, 0x01, 0x00); }

// One bit per pin chooses between two functions, so the last call for a pin wins and it cannot be
// GPIO and key-scan line at once. GPIO is the 0 state, which is why the GPIO setters clear. The
// direction and level of a pin given to port D are set through the GPIO D functions in
// qx560_power.cpp.
void XPDAT18_Set_GPIO_D7(void) { QX560_RegisterUpdate(QX560_REG_PIN_FUNCTION, 0x80, 0x00); }
void XPDAT18_Set_KOUT4(void) { QX560_RegisterUpdate(QX560_REG_PIN_FUNCTION, 0x00, 0x80); }
void XPDAT17_Set_GPIO_D5(void) { QX560_RegisterUpdate(QX560_REG_PIN_FUNCTION, 0x40, 0x00); }
void XPDAT17_Set_KOUT2(void) { QX560_RegisterUpdate(QX560_REG_PIN_FUNCTION, 0x00, 0x40); }
void XPDAT16_Set_GPIO_D4(void) { QX560_RegisterUpdate(QX560_REG_PIN_FUNCTION, 0x20, 0x00); }
void XPDAT16_Set_KOUT1(void) { QX560_RegisterUpdate(QX560_REG_PIN_FUNCTION, 0x00, 0x20); }
void XPDAT9_Set_GPIO_D3(void) { QX560_RegisterUpdate(QX560_REG_PIN_FUNCTION, 0x10, 0x00); }
void XPDAT9_Set_KOUT3(void) { QX560_RegisterUpdate(QX560_REG_PIN_FUNCTION, 0x00, 0x10); }
void XPDAT8_Set_GPIO_D2(void) { QX560_RegisterUpdate(QX560_REG_PIN_FUNCTION, 0x08, 0x00); }
// From here down the key-scan choice is an input (KIN); the four pins above offer outputs (KOUT).
// Selecting all eight key lines makes the register 0xFF and leaves no port D bit on these pins.
void XPDAT8_Set_KIN3(void) { QX560_RegisterUpdate(QX560_REG_PIN_FUNCTION, 0x00, 0x08); }
void XPDAT2_Set_GPIO_D6(void) { QX560_RegisterUpdate(QX560_REG_PIN_FUNCTION, 0x04, 0x00); }
void XPDAT2_Set_KIN4(void) { QX560_RegisterUpdate(QX560_REG_PIN_FUNCTION, 0x00, 0x04); }
void XPDAT1_Set_GPIO_D1(void) { QX560_RegisterUpdate(QX560_REG_PIN_FUNCTION, 0x02, 0x00); }
void XPDAT1_Set_KIN2(void) { QX560_RegisterUpdate(QX560_REG_PIN_FUNCTION, 0x00, 0x02); }
void XPDAT0_Set_GPIO_D0(void) { QX560_RegisterUpdate(QX560_REG_PIN_FUNCTION, 0x01, 0x00); }
void XPDAT0_Set_KIN1(void) { QX560_RegisterUpdate(QX560_REG_PIN_FUNCTION, 0x00, 0x01); }
