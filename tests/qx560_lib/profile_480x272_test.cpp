// The 480x272 profile of the graphics library: its own clock scheme, panel
// signals and timing, no bus checks, and its panel size where the library
// restores the full-panel window.
#include "hostbus.h"
#include "lib_fixture.h"
#include "qx560_lib.h"

class LibProfile480Test : public LibTest {
 protected:
  void SetUp() override {
    LibTest::SetUp();
    Parallel_Init();
    ctl.status = 0x54;
    board.clear_records();
  }
};

TEST_F(LibProfile480Test, ProfileMacros) {
  EXPECT_EQ(LCD_XSIZE_TFT, 480);
  EXPECT_EQ(LCD_YSIZE_TFT, 272);
  EXPECT_EQ(LCD_HBPD + LCD_HFPD + LCD_HSPW, 35 + 8 + 4);
  EXPECT_EQ(LCD_VBPD + LCD_VFPD + LCD_VSPW, 12 + 8 + 4);
}

TEST_F(LibProfile480Test, BringUpWithoutBusChecks) {
  ctl.reg[0x01] = 0x80;
  QX560_Init();
  Seq e;
  e.s().c(0x01).r();  // start-up check
  e.s();              // running
  e.w(0x05, 0x4A).w(0x07, 0x0A).w(0x09, 0x0A).w(0x06, 0x09).w(0x08, 0x12).w(0x0A, 0x12).c(0x00).d(0x80);
  e.w(0xE0, 0x20).w(0xE1, 0x03).w(0xE2, 0x8C).w(0xE3, 0x00).w(0xE4, 0x01).s();  // 140 for 18 MHz
  e.m(0x01, 0x90).m(0x01, 0x91).m(0x02, 0x40).m(0x02, 0x40).m(0x03, 0x00).m(0x03, 0x00);
  e.m(0x12, 0x00).m(0x12, 0x00).m(0x12, 0x00);  // rising edge, top-bottom, RGB
  e.m(0x13, 0x00).m(0x13, 0x40).m(0x13, 0x60);  // HSYNC low, VSYNC high, DE low active
  e.w(0x14, 0x3B).w(0x15, 0x00).w(0x1A, 0x0F).w(0x1B, 0x01);
  e.w(0x16, 0x03).w(0x17, 0x03).w(0x18, 0x00).w(0x19, 0x00);
  e.w(0x1C, 0x0B).w(0x1D, 0x00).w(0x1E, 0x07).w(0x1F, 0x03);
  e.m(0x5E, 0x00).m(0x5E, 0x01);
  EXPECT_EQ(cycles(), e.v);
  EXPECT_EQ(board.console_text(), "");
  EXPECT_EQ(SCLK, 9);
  EXPECT_EQ(MCLK, 18);
  EXPECT_EQ(CCLK, 18);
}

TEST_F(LibProfile480Test, WindowWriterRestoresThePanelSize) {
  const unsigned char img[2] = {0x00, 0xF8};
  MPU_Memory_Write_Window_8bit(1, 2, 1, 1, img);
  const std::vector<std::string> c = cycles();
  const Seq restore = Seq().xy(0x56, 0, 0).xy(0x5A, 480, 272);
  EXPECT_EQ(std::vector<std::string>(c.end() - restore.v.size(), c.end()), restore.v);
}
