// PWM timer registers (0x84-0x8F): the prescaler shared by both timers, a
// clock divider and pin function for each, the inverter, reload and run
// bits, timer 0's dead zone, and each timer's compare (duty) and count
// (period) buffers.
#pragma once
#include "qx560_access.h"

constexpr u8 QX560_REG_PWM_PRESCALER = 0x84;  // divide ratio minus 1
// 7:6 timer 1 divider, 5:4 timer 0 divider, 3:2 PWM1 pin, 1:0 PWM0 pin.
constexpr u8 QX560_REG_PWM_CLOCK_PIN = 0x85;
// 6 PWM1 inverter, 5 reload, 4 run; 3 PWM0 dead zone, 2 inverter, 1 reload, 0 run.
constexpr u8 QX560_REG_PWM_CTRL = 0x86;
constexpr u8 QX560_REG_PWM0_DEAD_ZONE = 0x87;
constexpr u8 QX560_REG_PWM0_COMPARE = 0x88;  // 0x88, 0x89
constexpr u8 QX560_REG_PWM0_COUNT = 0x8A;    // 0x8A, 0x8B
constexpr u8 QX560_REG_PWM1_COMPARE = 0x8C;  // 0x8C, 0x8D
constexpr u8 QX560_REG_PWM1_COUNT = 0x8E;    // 0x8E, 0x8F

// Writes the low byte of WX - 1 (formed in 16 bits): 1 -> 0x00, 256 -> 0xFF,
// 0 -> 0xFF, 257 -> 0x00. The prescaler clocks both timers.
void Set_PWM_Prescaler_1_to_256(u16 WX);

void Select_PWM1_Clock_Divided_By_1(void);
void Select_PWM1_Clock_Divided_By_2(void);
void Select_PWM1_Clock_Divided_By_4(void);
void Select_PWM1_Clock_Divided_By_8(void);
void Select_PWM0_Clock_Divided_By_1(void);
void Select_PWM0_Clock_Divided_By_2(void);
void Select_PWM0_Clock_Divided_By_4(void);
void Select_PWM0_Clock_Divided_By_8(void);
// Clears bit 3 only (bit 2 keeps its value).
void Select_PWM1_is_ErrorFlag(void);
void Select_PWM1(void);
void Select_PWM1_is_Osc_Clock(void);
// Clears bit 1 only (bit 0 keeps its value).
void Select_PWM0_is_GPIO_C7(void);
void Select_PWM0(void);
void Select_PWM0_is_Core_Clock(void);

void Enable_PWM1_Inverter(void);
void Disable_PWM1_Inverter(void);
void Auto_Reload_PWM1(void);
void One_Shot_PWM1(void);
void Start_PWM1(void);
void Stop_PWM1(void);
void Enable_PWM0_Dead_Zone(void);
void Disable_PWM0_Dead_Zone(void);
void Enable_PWM0_Inverter(void);
void Disable_PWM0_Inverter(void);
void Auto_Reload_PWM0(void);
void One_Shot_PWM0(void);
void Start_PWM0(void);
void Stop_PWM0(void);

void Set_Timer0_Dead_Zone_Length(u8 temp);
// Low byte first; the timer may be running while the two bytes go out.
void Set_Timer0_Compare_Buffer(u16 WX);
void Set_Timer0_Count_Buffer(u16 WX);
void Set_Timer1_Compare_Buffer(u16 WX);
void Set_Timer1_Count_Buffer(u16 WX);
