// The block transfer engine: each operation on small 16 bpp images.
#include <vector>

#include "model_fixture.h"

class BteTest : public ModelTest {
 protected:
  static constexpr uint32_t kS0 = 0x10000, kS1 = 0x20000, kD = 0x30000;
  static constexpr int kW = 8;  // width of every image here

  void SetUp() override {
    ModelTest::SetUp();
    bus16();
    // S0(x, y) = 0x1000 + 16y + x, S1(x, y) = 0x0F0F.
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < kW; ++x) {
        put16(s0(x, y), static_cast<uint16_t>(0x1000 + 16 * y + x));
        put16(s1(x, y), 0x0F0F);
      }
  }
  static uint32_t s0(int x, int y) { return kS0 + (y * kW + x) * 2; }
  static uint32_t s1(int x, int y) { return kS1 + (y * kW + x) * 2; }
  static uint32_t d(int x, int y) { return kD + (y * kW + x) * 2; }
  uint16_t dst(int x, int y) { return sd16(d(x, y)); }

  // Operands as the firmware loads them; depths 16 bpp unless changed.
  void operands(uint8_t op, uint8_t rop, int w, int h) {
    modify(0x92, 0x7F, 0x25);  // S0, S1, destination 16 bpp
    wr32(0x93, kS0);
    wr16(0x97, kW);
    wrxy(0x99, 0, 0);
    wr32(0x9D, kS1);
    wr16(0xA1, kW);
    wrxy(0xA3, 0, 0);
    wr32(0xA7, kD);
    wr16(0xAB, kW);
    wrxy(0xAD, 1, 1);  // destination window at (1, 1)
    wrxy(0xB1, static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    cmd(0x91);
    data(static_cast<uint8_t>(rop << 4 | op));
  }
  void run() {
    modify(0x90, 0, 0x10);
    wait_idle();
    EXPECT_EQ(rd(0x90) & 0x10, 0);  // reads 0 once the transfer ended
  }
};

TEST_F(BteTest, SolidFill) {
  fg565(0xF800);
  operands(12, 0, 3, 2);
  run();
  EXPECT_EQ(dst(1, 1), 0xF800);
  EXPECT_EQ(dst(3, 2), 0xF800);
  EXPECT_EQ(dst(4, 1), 0);
  EXPECT_EQ(dst(1, 3), 0);
  EXPECT_EQ(dst(0, 0), 0);
}

TEST_F(BteTest, MemoryCopyWithEachKindOfRasterOperation) {
  struct Case {
    uint8_t rop;
    uint16_t expect;  // for S0 = 0x1000, S1 = 0x0F0F
  };
  for (const Case& c : std::vector<Case>{{12, 0x1000}, {10, 0x0F0F}, {8, 0x0000}, {14, 0x1F0F}, {6, 0x1F0F},
                                         {0, 0x0000}, {15, 0xFFFF}, {3, 0xEFFF}, {5, 0xF0F0}, {9, 0xE0F0}}) {
    operands(2, c.rop, 2, 2);
    run();
    EXPECT_EQ(dst(1, 1), c.expect) << "ROP " << int(c.rop);
  }
  operands(2, 12, 2, 2);
  run();
  EXPECT_EQ(dst(2, 2), 0x1011);  // S0(1, 1) lands at destination (2, 2)
}

TEST_F(BteTest, MemoryCopyWithChromaKey) {
  bg565(0x1001);  // S0(1, 0) is the key
  operands(5, 0, 3, 1);
  put16(d(2, 1), 0xAAAA);
  run();
  EXPECT_EQ(dst(1, 1), 0x1000);
  EXPECT_EQ(dst(2, 1), 0xAAAA);  // left out
  EXPECT_EQ(dst(3, 1), 0x1002);
}

TEST_F(BteTest, PatternFill8x8And16x16) {
  // A 16x16 pattern image P(x, y) = 0x1000 + 16y + x at S0.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) put16(kS0 + (y * 16 + x) * 2, static_cast<uint16_t>(0x1000 + 16 * y + x));
  operands(6, 12, 10, 10);
  wr16(0x97, 16);
  wr16(0xAB, 32);
  wrxy(0xAD, 0, 0);
  modify(0x90, 0x01, 0);  // 8x8
  run();
  auto at = [&](int x, int y) { return sd16(kD + (y * 32 + x) * 2); };
  EXPECT_EQ(at(0, 0), 0x1000);
  EXPECT_EQ(at(8, 0), 0x1000);  // tiled from the window's corner
  EXPECT_EQ(at(9, 9), 0x1011);
  EXPECT_EQ(at(10, 0), 0);
  modify(0x90, 0, 0x01);  // 16x16
  run();
  EXPECT_EQ(at(8, 0), 0x1008);
  EXPECT_EQ(at(9, 9), 0x1099);
}

TEST_F(BteTest, PatternFillRopCombinesWithTheDestinationAndChromaKey) {
  put16(d(1, 1), 0x00FF);
  operands(6, 14, 1, 1);  // pattern OR destination
  modify(0x90, 0x01, 0);
  run();
  EXPECT_EQ(dst(1, 1), 0x10FF);
  bg565(0x1000);  // the pattern's first pixel is the key
  put16(d(1, 1), 0x5555);
  operands(7, 12, 2, 1);
  run();
  EXPECT_EQ(dst(1, 1), 0x5555);
  EXPECT_EQ(dst(2, 1), 0x1001);
}

TEST_F(BteTest, AlphaBlendingWithOneLevel) {
  put16(s0(0, 0), 0xF800);  // red
  put16(s1(0, 0), 0x001F);  // blue
  struct Case {
    uint8_t level;
    uint32_t rgb;
  };
  for (const Case& c : std::vector<Case>{{0, 0xFF0000}, {255, 0x0000FF}, {128, 0x7F0080}}) {
    operands(10, 0, 1, 1);
    wr(0xB5, c.level);
    run();
    const uint16_t v = dst(1, 1);
    const uint32_t r = (v >> 11) << 3, b = (v & 31) << 3;
    EXPECT_EQ(r, (c.rgb >> 16) & 0xF8) << "level " << int(c.level);
    EXPECT_EQ(b, c.rgb & 0xF8) << "level " << int(c.level);
  }
}

TEST_F(BteTest, AlphaBlendingPerPixelFromS1) {
  put16(s0(0, 0), 0xFFFF);  // white under
  put16(s1(0, 0), 0xF000);  // opaque black
  put16(s0(1, 0), 0xFFFF);
  put16(s1(1, 0), 0x0F00);  // transparent red
  operands(10, 0, 2, 1);
  modify(0x92, 0x1C, 0x14);  // S1 16 bpp with alpha
  wr(0xB5, 0);
  run();
  EXPECT_EQ(dst(1, 1), 0x0000);
  EXPECT_EQ(dst(2, 1), 0xFFFF);
}

TEST_F(BteTest, ColourExpansionFromSdram) {
  fg565(0xF800);
  bg565(0x001F);
  // One bit a pixel, 8 a byte, most significant first; rows of Des_W pixels.
  operands(14, 7, 8, 2);
  modify(0x92, 0x60, 0x00);  // S0 8 bpp
  m->set_sdram_byte(kS0, 0xA0);
  m->set_sdram_byte(kS0 + 1, 0x01);
  run();
  const std::vector<uint16_t> row0 = {0xF800, 0x001F, 0xF800, 0x001F, 0x001F, 0x001F, 0x001F};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(dst(1 + i, 1), row0[i]) << i;
  // Row 1: pixel 6 is clear; pixel 7, the set one, falls outside the destination.
  EXPECT_EQ(dst(7, 2), 0x001F);
  // With chroma key clear bits leave the destination alone.
  put16(d(2, 1), 0x1234);
  operands(15, 7, 4, 1);
  modify(0x92, 0x60, 0x00);
  run();
  EXPECT_EQ(dst(1, 1), 0xF800);
  EXPECT_EQ(dst(2, 1), 0x1234);
}

TEST_F(BteTest, HostWriteWithRopEndsAfterItsWords) {
  operands(0, 12, 3, 2);
  modify(0x90, 0, 0x10);
  EXPECT_EQ(m->bte_words_left(), 6u);
  cmd(0x04);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(status() & 0x08, 0x08);  // busy while words are due
    data(static_cast<uint16_t>(0x2000 + i));
  }
  wait_idle();
  EXPECT_EQ(m->bte_words_left(), 0u);
  EXPECT_EQ(dst(1, 1), 0x2000);
  EXPECT_EQ(dst(3, 1), 0x2002);
  EXPECT_EQ(dst(1, 2), 0x2003);
  EXPECT_EQ(dst(3, 2), 0x2005);
  data(0x7777);  // the port is back to pixels in the canvas
  EXPECT_EQ(dst(1, 1), 0x2000);
}

TEST_F(BteTest, HostWriteWithChromaKey) {
  bg565(0x0BAD);
  operands(4, 0, 3, 1);
  modify(0x90, 0, 0x10);
  cmd(0x04);
  for (uint16_t w : {0x1111, 0x0BAD, 0x3333}) data(w);
  wait_idle();
  EXPECT_EQ(dst(1, 1), 0x1111);
  EXPECT_EQ(dst(2, 1), 0);
  EXPECT_EQ(dst(3, 1), 0x3333);
}

TEST_F(BteTest, HostColourExpansionWidthNotAMultipleOf16) {
  fg565(0xFFFF);
  bg565(0x0001);
  operands(8, 15, 20, 2);
  wr16(0xAB, 32);
  wrxy(0xAD, 0, 0);
  modify(0x90, 0, 0x10);
  // The firmware sends 20 / 16 = 1 word a row: 2 words end the transfer.
  EXPECT_EQ(m->bte_words_left(), 2u);
  cmd(0x04);
  data(0x8001);
  data(0xC000);
  wait_idle();
  auto at = [&](int x, int y) { return sd16(kD + (y * 32 + x) * 2); };
  EXPECT_EQ(at(0, 0), 0xFFFF);
  EXPECT_EQ(at(1, 0), 0x0001);
  EXPECT_EQ(at(15, 0), 0xFFFF);
  EXPECT_EQ(at(16, 0), 0);  // remainder columns untouched
  EXPECT_EQ(at(19, 0), 0);
  EXPECT_EQ(at(1, 1), 0xFFFF);
  EXPECT_EQ(at(2, 1), 0x0001);
  // With chroma key clear bits write nothing.
  operands(9, 15, 16, 1);
  wr16(0xAB, 32);
  wrxy(0xAD, 0, 4);
  modify(0x90, 0, 0x10);
  cmd(0x04);
  data(0x0001);
  wait_idle();
  EXPECT_EQ(at(0, 4), 0);
  EXPECT_EQ(at(15, 4), 0xFFFF);
}

TEST_F(BteTest, ExpansionNarrowerThanOneWordEndsAtOnce) {
  operands(8, 15, 10, 4);
  modify(0x90, 0, 0x10);
  EXPECT_EQ(m->bte_words_left(), 0u);
  wait_idle();
}

TEST_F(BteTest, StopBeforeTheDataArrivesFreesThePort) {
  operands(0, 12, 4, 4);
  modify(0x90, 0, 0x10);
  EXPECT_EQ(m->bte_words_left(), 16u);
  modify(0x90, 0x10, 0);
  EXPECT_EQ(m->bte_words_left(), 0u);
  wait_idle();
}

TEST_F(BteTest, HugeWindowIsBoundedBySdram) {
  operands(12, 0, 65535, 65535);
  wr16(0xAB, 65535);
  run();
  EXPECT_EQ(m->transfers_done(), 1u);
}
