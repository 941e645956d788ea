// Colour bar, PIP windows, PWM outputs and power modes.
#include "lib_fixture.h"
#include "qx560_lib.h"

class LibBlocksTest : public LibTest {};

TEST_F(LibBlocksTest, ColourBarSwitchesRegister12Bit5Only) {
  ctl.reg[0x12] = 0xC5;
  QX560_Color_Bar_ON();
  QX560_Color_Bar_OFF();
  EXPECT_EQ(cycles(), Seq().m(0x12, 0xE5).m(0x12, 0xC5).v);
}

TEST_F(LibBlocksTest, PipInitSelectsLoadsThenShows) {
  QX560_PIP_Init(1, 1, 0x12345678, 10, 20, 0x10400, 100, 50, 200, 150);
  const Seq params = Seq()
                         .xy(0x2A, 100, 50)
                         .w32(0x2E, 0x12345678)
                         .w16(0x32, 1024)  // low 16 bits of the image width
                         .xy(0x34, 10, 20)
                         .xy(0x38, 200, 150);
  EXPECT_EQ(cycles(), Seq().m(0x11, 0x04).m(0x10, 0x00).then(params).m(0x10, 0x80).v);

  fresh();
  ctl.reg[0x10] = 0x40;
  QX560_PIP_Init(0, 2, 0x12345678, 10, 20, 1024, 100, 50, 200, 150);  // window 2, hidden
  EXPECT_EQ(cycles(), Seq().m(0x11, 0x01).m(0x10, 0x50).then(params).m(0x10, 0x10).v);

  // Another window number: the parameters go to the window selected before,
  // no depth is set and nothing is shown or hidden.
  for (u8 on : {0, 1, 2}) {
    fresh();
    QX560_PIP_Init(on, 3, 0x12345678, 10, 20, 1024, 100, 50, 200, 150);
    EXPECT_EQ(cycles(), params.v) << int(on);
  }
  fresh();
  QX560_PIP_Init(2, 1, 0x12345678, 10, 20, 1024, 100, 50, 200, 150);  // neither shown nor hidden
  EXPECT_EQ(cycles(), Seq().m(0x11, 0x04).m(0x10, 0x00).then(params).v);
}

TEST_F(LibBlocksTest, MovingAWindowShowsItBeforeTheNewPosition) {
  QX560_Set_DisWindowPos(1, 2, 100, 50);
  EXPECT_EQ(cycles(), Seq().m(0x10, 0x10).m(0x10, 0x50).xy(0x2A, 100, 50).v);
  fresh();
  ctl.reg[0x10] = 0x90;
  QX560_Set_DisWindowPos(0, 1, 7, 8);
  EXPECT_EQ(cycles(), Seq().m(0x10, 0x80).m(0x10, 0x00).xy(0x2A, 7, 8).v);
  fresh();
  QX560_Set_DisWindowPos(1, 0, 7, 8);
  EXPECT_EQ(cycles(), Seq().xy(0x2A, 7, 8).v);
}

TEST_F(LibBlocksTest, PwmSetUpOrderAndSelectors) {
  QX560_PWM1_Init(1, 0, 1, 50, 10);
  EXPECT_EQ(cycles(), Seq().m(0x85, 0x08).w(0x84, 0x00).m(0x85, 0x08).w16(0x8E, 50).w16(0x8C, 10).m(0x86, 0x10).v);

  fresh();
  ctl.reg[0x86] = 0x01;  // timer 0 running
  QX560_PWM0_Init(2, 3, 0, 1000, 500);  // prescaler 0 writes 0xFF; on_off 2 leaves the run bit
  EXPECT_EQ(cycles(), Seq().m(0x85, 0x02).w(0x84, 0xFF).m(0x85, 0x32).w16(0x8A, 1000).w16(0x88, 500).v);
  EXPECT_EQ(ctl.reg[0x86], 0x01);

  struct Div {
    u8 code;
    u8 pwm0, pwm1;  // register 0x85 after the divider, from 0
  };
  for (const Div& d : {Div{0, 0x02, 0x08}, Div{1, 0x12, 0x48}, Div{2, 0x22, 0x88}, Div{3, 0x32, 0xC8},
                       Div{4, 0x02, 0x08}}) {
    fresh();
    QX560_PWM0_Init(0, d.code, 1, 1, 1);
    EXPECT_EQ(ctl.reg[0x85], d.pwm0) << int(d.code);
    fresh();
    QX560_PWM1_Init(0, d.code, 1, 1, 1);
    EXPECT_EQ(ctl.reg[0x85], d.pwm1) << int(d.code);
  }

  fresh();
  ctl.reg[0x86] = 0x11;
  QX560_PWM0_Init(0, 0, 200, 1, 1);
  EXPECT_EQ(ctl.reg[0x86], 0x10);  // timer 0 stopped, timer 1 untouched
  QX560_PWM1_Init(0, 0, 7, 1, 1);
  EXPECT_EQ(ctl.reg[0x86], 0x00);
  EXPECT_EQ(ctl.reg[0x84], 6);  // the shared prescaler now holds timer 1's value

  fresh();
  QX560_PWM0_Duty(300);
  QX560_PWM1_Duty(0x1234);
  EXPECT_EQ(cycles(), Seq().w16(0x88, 300).w16(0x8C, 0x1234).v);
}

TEST_F(LibBlocksTest, PowerModesWaitOnStatusBitOne) {
  ctl.status_seq = {0x50, 0x50};
  ctl.status = 0x52;  // saving
  QX560_Standby();
  EXPECT_EQ(cycles(), Seq().w(0xDF, 0x01).w(0xDF, 0x81).s(3).v);

  fresh();
  ctl.status_seq = {0x52};
  ctl.status = 0x50;
  QX560_Wkup_Standby();
  EXPECT_EQ(cycles(), Seq().w(0xDF, 0x00).s(2).v);

  fresh();
  ctl.status = 0x52;
  QX560_SleepMode();
  EXPECT_EQ(cycles(), Seq().w(0xDF, 0x83).s().v);

  fresh();
  ctl.status = 0x50;
  QX560_Wkup_Sleep();
  EXPECT_EQ(cycles(), Seq().w(0xDF, 0x00).s().v);
}

TEST_F(LibBlocksTest, SuspendSetsTheRefreshForTenMegahertzAndTheWakeUpRestoresIt) {
  const auto sdram = [](unsigned lo, unsigned hi) {
    return Seq().w(0xE0, 0x20).w(0xE1, 0x03).w(0xE2, lo).w(0xE3, hi).w(0xE4, 0x01).s();
  };
  ctl.status = 0x56;  // SDRAM ready and saving
  QX560_Suspend();
  EXPECT_EQ(cycles(), Seq().then(sdram(0x4C, 0x00)).w(0xDF, 0x82).s().v);

  fresh();
  ctl.status = 0x54;
  MCLK = 100;
  QX560_Wkup_Suspend();
  EXPECT_EQ(cycles(), Seq().w(0xDF, 0x00).s().then(sdram(0x0B, 0x03)).v);

  // Before any bring-up the memory clock is still 0: the shortest interval.
  fresh();
  MCLK = 0;
  QX560_Wkup_Suspend();
  EXPECT_EQ(cycles(), Seq().w(0xDF, 0x00).s().then(sdram(0x05, 0x00)).v);
}
