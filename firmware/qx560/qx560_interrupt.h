// Interrupts, pull-ups and pin functions (registers 0x0B-0x0F): enable,
// flags and flag mask of the eight interrupt sources, the pull-ups of the
// GPIO ports and host data bus, and the GPIO or key-scan function of eight
// panel data pins. Each setter is one read-modify-write of one bit.
#pragma once
#include "qx560_access.h"

constexpr u8 QX560_REG_INT_ENABLE = 0x0B;    // 1 enables the source's interrupt
constexpr u8 QX560_REG_INT_FLAGS = 0x0C;     // 1 = flag set; writing 1 clears it
constexpr u8 QX560_REG_INT_MASK = 0x0D;      // 1 masks the source's flag
constexpr u8 QX560_REG_PULL_UP = 0x0E;       // 1 = pull-up on
constexpr u8 QX560_REG_PIN_FUNCTION = 0x0F;  // 0 GPIO D bit, 1 key-scan line

// The bit of each interrupt source in registers 0x0B, 0x0C and 0x0D.
constexpr u8 QX560_INT_RESUME = 0x80;
constexpr u8 QX560_INT_EXT_INPUT = 0x40;
constexpr u8 QX560_INT_I2CM = 0x20;
constexpr u8 QX560_INT_VSYNC = 0x10;
constexpr u8 QX560_INT_KEY_SCAN = 0x08;
constexpr u8 QX560_INT_DMA_DRAW_BTE = 0x04;
constexpr u8 QX560_INT_PWM1 = 0x02;
constexpr u8 QX560_INT_PWM0 = 0x01;

// Enable / disable (register 0x0B).
void Enable_Resume_Interrupt(void);
void Disable_Resume_Interrupt(void);
void Enable_ExtInterrupt_Input(void);
void Disable_ExtInterrupt_Input(void);
void Enable_I2CM_Interrupt(void);
void Disable_I2CM_Interrupt(void);
void Enable_Vsync_Interrupt(void);
void Disable_Vsync_Interrupt(void);
void Enable_KeyScan_Interrupt(void);
void Disable_KeyScan_Interrupt(void);
void Enable_DMA_Draw_BTE_Interrupt(void);
void Disable_DMA_Draw_BTE_Interrupt(void);
void Enable_PWM1_Interrupt(void);
void Disable_PWM1_Interrupt(void);
void Enable_PWM0_Interrupt(void);
void Disable_PWM0_Interrupt(void);

// Clear a flag (register 0x0C). A read-modify-write of a write-1-to-clear
// register: the byte written back holds a 1 for every flag that was set when
// it was read, so every pending flag is cleared, not only the named one.
void Clear_Resume_Interrupt_Flag(void);
void Clear_ExtInterrupt_Input_Flag(void);
void Clear_I2CM_Interrupt_Flag(void);
void Clear_Vsync_Interrupt_Flag(void);
void Clear_KeyScan_Interrupt_Flag(void);
void Clear_Draw_BTE_Interrupt_Flag(void);
void Clear_PWM1_Interrupt_Flag(void);
void Clear_PWM0_Interrupt_Flag(void);

// Mask / unmask a flag (register 0x0D).
void Mask_Resume_Interrupt_Flag(void);
void Enable_Resume_Interrupt_Flag(void);
void Mask_ExtInterrupt_Input_Flag(void);
void Enable_ExtInterrupt_Inpur_Flag(void);
void Mask_I2CM_Interrupt_Flag(void);
void Enable_I2CM_Interrupt_Flag(void);
void Mask_Vsync_Interrupt_Flag(void);
void Enable_Vsync_Interrupt_Flag(void);
void Mask_KeyScan_Interrupt_Flag(void);
void Enable_KeyScan_Interrupt_Flag(void);
void Mask_Draw_BTE_Interrupt_Flag(void);
void Enable_Draw_BTE_Interrupt_Flag(void);
void Mask_PWM1_Interrupt_Flag(void);
void Enable_PWM1_Interrupt_Flag(void);
void Mask_PWM0_Interrupt_Flag(void);
void Enable_PWM0_Interrupt_Flag(void);

// The flags of register 0x0C.
u8 Read_Interrupt_status(void);

// Pull-ups (register 0x0E).
void Enable_GPIOF_PullUp(void);
void Disable_GPIOF_PullUp(void);
void Enable_GPIOE_PullUp(void);
void Disable_GPIOE_PullUp(void);
void Enable_GPIOD_PullUp(void);
void Disable_GPIOD_PullUp(void);
void Enable_GPIOC_PullUp(void);
void Disable_GPIOC_PullUp(void);
void Enable_XDB15_8_PullUp(void);
void Disable_XDB15_8_PullUp(void);
void Enable_XDB7_0_PullUp(void);
void Disable_XDB7_0_PullUp(void);

// Panel data pin functions (register 0x0F). The GPIO D bits and key lines
// are not in pin order: D6 and KIN4 sit on XPDAT2 (bit 2).
void XPDAT18_Set_GPIO_D7(void);
void XPDAT18_Set_KOUT4(void);
void XPDAT17_Set_GPIO_D5(void);
void XPDAT17_Set_KOUT2(void);
void XPDAT16_Set_GPIO_D4(void);
void XPDAT16_Set_KOUT1(void);
void XPDAT9_Set_GPIO_D3(void);
void XPDAT9_Set_KOUT3(void);
void XPDAT8_Set_GPIO_D2(void);
void XPDAT8_Set_KIN3(void);
void XPDAT2_Set_GPIO_D6(void);
void XPDAT2_Set_KIN4(void);
void XPDAT1_Set_GPIO_D1(void);
void XPDAT1_Set_KIN2(void);
void XPDAT0_Set_GPIO_D0(void);
void XPDAT0_Set_KIN1(void);
