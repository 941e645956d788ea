// One-call set-ups of controller blocks: colour bar, PIP windows, PWM
// outputs, power-saving modes and their wake-ups.
#include "qx560_lib.h"

void QX560_Color_Bar_ON(void) { Color_Bar_ON(); }

void QX560_Color_Bar_OFF(void) { Color_Bar_OFF(); }

// Shows (On_Off 1) or hides (0) PIP window 1 or 2; other values do nothing.
static void show_pip(u8 On_Off, u8 Select_PIP) {
  if (Select_PIP == 1) {
    if (On_Off == 0) Disable_PIP1();
    if (On_Off == 1) Enable_PIP1();
  }
  if (Select_PIP == 2) {
    if (On_Off == 0) Disable_PIP2();
    if (On_Off == 1) Enable_PIP2();
  }
}

void QX560_PIP_Init(u8 On_Off, u8 Select_PIP, u32 PAddr, u16 XP, u16 YP, u32 ImageWidth, u16 X_Dis, u16 Y_Dis,
                    u16 X_W, u16 Y_H) {
  if (Select_PIP == 1) {
    Select_PIP1_Window_16bpp();
    Select_PIP1_Parameter();
  }
  if (Select_PIP == 2) {
    Select_PIP2_Window_16bpp();
    Select_PIP2_Parameter();
  }
  // The parameter registers address the window selected above (or, for
  // another Select_PIP, the one selected before).
  PIP_Display_Start_XY(X_Dis, Y_Dis);
  PIP_Image_Start_Address(PAddr);
  PIP_Image_Width(static_cast<u16>(ImageWidth & 0xFFFF));
  PIP_Window_Image_Start_XY(XP, YP);
  PIP_Window_Width_Height(X_W, Y_H);
  show_pip(On_Off, Select_PIP);
}

// Shows or hides the window first, then moves it.
void QX560_Set_DisWindowPos(u8 On_Off, u8 Select_PIP, u16 X_Dis, u16 Y_Dis) {
  if (Select_PIP == 1) Select_PIP1_Parameter();
  if (Select_PIP == 2) Select_PIP2_Parameter();
  show_pip(On_Off, Select_PIP);
  PIP_Display_Start_XY(X_Dis, Y_Dis);
}

void QX560_PWM0_Init(u8 on_off, u8 Clock_Divided, u8 Prescalar, u16 Count_Buffer, u16 Compare_Buffer) {
  Select_PWM0();
  Set_PWM_Prescaler_1_to_256(Prescalar);  // shared with timer 1
  switch (Clock_Divided) {
    case 0: Select_PWM0_Clock_Divided_By_1(); break;
    case 1: Select_PWM0_Clock_Divided_By_2(); break;
    case 2: Select_PWM0_Clock_Divided_By_4(); break;
    case 3: Select_PWM0_Clock_Divided_By_8(); break;
    default: break;
  }
  Set_Timer0_Count_Buffer(Count_Buffer);
  Set_Timer0_Compare_Buffer(Compare_Buffer);
  if (on_off == 1) Start_PWM0();
  if (on_off == 0) Stop_PWM0();
}

void QX560_PWM1_Init(u8 on_off, u8 Clock_Divided, u8 Prescalar, u16 Count_Buffer, u16 Compare_Buffer) {
  Select_PWM1();
  Set_PWM_Prescaler_1_to_256(Prescalar);  // shared with timer 0
  switch (Clock_Divided) {
    case 0: Select_PWM1_Clock_Divided_By_1(); break;
    case 1: Select_PWM1_Clock_Divided_By_2(); break;
    case 2: Select_PWM1_Clock_Divided_By_4(); break;
    case 3: Select_PWM1_Clock_Divided_By_8(); break;
    default: break;
  }
  Set_Timer1_Count_Buffer(Count_Buffer);
  Set_Timer1_Compare_Buffer(Compare_Buffer);
  if (on_off == 1) Start_PWM1();
  if (on_off == 0) Stop_PWM1();
}

void QX560_PWM0_Duty(u16 Compare_Buffer) { Set_Timer0_Compare_Buffer(Compare_Buffer); }

void QX560_PWM1_Duty(u16 Compare_Buffer) { Set_Timer1_Compare_Buffer(Compare_Buffer); }

void QX560_Standby(void) {
  Power_Saving_Standby_Mode();
  Check_Power_is_Saving();
}

void QX560_Wkup_Standby(void) {
  Power_Normal_Mode();
  Check_Power_is_Normal();
}

// The SDRAM refresh is set up for a 10 MHz memory clock while suspended and
// for the bring-up's memory clock again after the wake-up.
void QX560_Suspend(void) {
  QX560_SDRAM_initail(10);
  Power_Saving_Suspend_Mode();
  Check_Power_is_Saving();
}

void QX560_Wkup_Suspend(void) {
  Power_Normal_Mode();
  Check_Power_is_Normal();
  QX560_SDRAM_initail(MCLK);
}

void QX560_SleepMode(void) {
  Power_Saving_Sleep_Mode();
  Check_Power_is_Saving();
}

void QX560_Wkup_Sleep(void) {
  Power_Normal_Mode();
  Check_Power_is_Normal();
}
