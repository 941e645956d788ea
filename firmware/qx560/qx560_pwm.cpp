/*
 * Configures two PWM timers by switching bit fields in two shared registers and writing plain
 * values to the others. The clock and pin register and the control register each hold settings of
 * both timers, so every switch names only bits of its own field and leaves the other timer alone.
 * Compare and count values go out as 16-bit pairs. Starting or stopping touches just the run bit,
 * so a timer starts with whatever clock, reload, count and compare settings were written last.
 */
#include "qx560_pwm.h"

// Switches: QX560_RegisterUpdate(register, bits cleared, bits set).

void Set_PWM_Prescaler_1_to_256(u16 WX) { LCD_RegisterWrite(QX560_REG_PWM_PRESCALER, static_cast<u8>(WX - 1u)); }

void Select_PWM1_Clock_Divided_By_1(void) { QX560_RegisterUpdate(QX560_REG_PWM_CLOCK_PIN, 0xC0, 0x00); }
// The two masks split the 0xC0 field between them, so no bit of the old divider survives. The
// ratio is 2 to the power of the field's code: 01 gives 2, 10 gives 4.
void Select_PWM1_Clock_Divided_By_2(void) { QX560_RegisterUpdate(QX560_REG_PWM_CLOCK_PIN, 0x80, 0x40); }
void Select_PWM1_Clock_Divided_By_4(void) { QX560_RegisterUpdate(QX560_REG_PWM_CLOCK_PIN, 0x40, 0x80); }
void Select_PWM1_Clock_Divided_By_8(void) { QX560_RegisterUpdate(QX560_REG_PWM_CLOCK_PIN, 0x00, 0xC0); }
void Select_PWM0_Clock_Divided_By_1(void) { QX560_RegisterUpdate(QX560_REG_PWM_CLOCK_PIN, 0x30, 0x00); }
void Select_PWM0_Clock_Divided_By_2(void) { QX560_RegisterUpdate(QX560_REG_PWM_CLOCK_PIN, 0x20, 0x10); }
void Select_PWM0_Clock_Divided_By_4(void) { QX560_RegisterUpdate(QX560_REG_PWM_CLOCK_PIN, 0x10, 0x20); }
void Select_PWM0_Clock_Divided_By_8(void) { QX560_RegisterUpdate(QX560_REG_PWM_CLOCK_PIN, 0x00, 0x30); }
// A field holding 11 becomes 01, and one holding 10 becomes 00.
void Select_PWM1_is_ErrorFlag(void) { QX560_RegisterUpdate(QX560_REG_PWM_CLOCK_PIN, 0x08, 0x00); }
void Select_PWM1(void) { QX560_RegisterUpdate(QX560_REG_PWM_CLOCK_PIN, 0x04, 0x08); }
void Select_PWM1_is_Osc_Clock(void) { QX560_RegisterUpdate(QX560_REG_PWM_CLOCK_PIN, 0x00, 0x0C); }
void Select_PWM0_is_GPIO_C7(void) { QX560_RegisterUpdate(QX560_REG_PWM_CLOCK_PIN, 0x02, 0x00); }
void Select_PWM0(void) { QX560_RegisterUpdate(QX560_REG_PWM_CLOCK_PIN, 0x01, 0x02); }
void Select_PWM0_is_Core_Clock(void) { QX560_RegisterUpdate(QX560_REG_PWM_CLOCK_PIN, 0x00, 0x03); }

void Enable_PWM1_Inverter(void) { QX560_RegisterUpdate(QX560_REG_PWM_CTRL, 0x00, 0x40); }
void Disable_PWM1_Inverter(void) { QX560_RegisterUpdate(QX560_REG_PWM_CTRL, 0x40, 0x00); }
void Auto_Reload_PWM1(void) { QX560_RegisterUpdate(QX560_REG_PWM_CTRL, 0x00, 0x20); }
void One_Shot_PWM1(void) { QX560_RegisterUpdate(QX560_REG_PWM_CTRL, 0x20, 0x00); }
void Start_PWM1(void) { QX560_RegisterUpdate(QX560_REG_PWM_CTRL, 0x00, 0x10); }
void Stop_PWM1(void) { QX560_RegisterUpdate(QX560_REG_PWM_CTRL, 0x10, 0x00); }
// Switches the dead zone on without setting its length, which Set_Timer0_Dead_Zone_Length writes
// to a separate register.
void Enable_PWM0_Dead_Zone(void) { QX560_RegisterUpdate(QX560_REG_PWM_CTRL, 0x00, 0x08); }
void Disable_PWM0_Dead_Zone(void) { QX560_RegisterUpdate(QX560_REG_PWM_CTRL, 0x08, 0x00); }
void Enable_PWM0_Inverter(void) { QX560_RegisterUpdate(QX560_REG_PWM_CTRL, 0x00, 0x04); }
void Disable_PWM0_Inverter(void) { QX560_RegisterUpdate(QX560_REG_PWM_CTRL, 0x04, 0x00); }
void Auto_Reload_PWM0(void) { QX560_RegisterUpdate(QX560_REG_PWM_CTRL, 0x00, 0x02); }
void One_Shot_PWM0(void) { QX560_RegisterUpdate(QX560_REG_PWM_CTRL, 0x02, 0x00); }
void Start_PWM0(void) { QX560_RegisterUpdate(QX560_REG_PWM_CTRL, 0x00, 0x01); }
void Stop_PWM0(void) { QX560_RegisterUpdate(QX560_REG_PWM_CTRL, 0x01, 0x00); }

void Set_Timer0_Dead_Zone_Length(u8 temp) { LCD_RegisterWrite(QX560_REG_PWM0_DEAD_ZONE, temp); }
// For example, 0x0123 puts 0x23 in register 0x88 and 0x01 in 0x89.
void Set_Timer0_Compare_Buffer(u16 WX) { QX560_RegisterWrite16(QX560_REG_PWM0_COMPARE, WX); }
void Set_Timer0_Count_Buffer(u16 WX) { QX560_RegisterWrite16(QX560_REG_PWM0_COUNT, WX); }
void Set_Timer1_Compare_Buffer(u16 WX) { QX560_RegisterWrite16(QX560_REG_PWM1_COMPARE, WX); }
void Set_Timer1_Count_Buffer(u16 WX) { QX560_RegisterWrite16(QX560_REG_PWM1_COUNT, WX); }
