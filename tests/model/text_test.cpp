// The text engine: glyph sizes and enlargement, background, alignment,
// spacing, wrapping inside the active window, user-defined characters.
#include <string>
#include <vector>

#include "../../vboard/qx560/cgrom.h"
#include "model_fixture.h"

namespace {
constexpr uint32_t kFg = 0xFFFF, kBg = 0x001F;
}

class TextTest : public ModelTest {
 protected:
  vb::Qx560Options options() override {
    vb::Qx560Options o;
    o.reset_width = 200;
    o.reset_height = 160;
    return o;
  }
  void SetUp() override {
    ModelTest::SetUp();
    bus16();
    fg565(static_cast<uint16_t>(kFg));
    bg565(static_cast<uint16_t>(kBg));
  }
  // size: 0x00 8x16, 0x10 12x24, 0x20 16x32; cd: register 0xCD.
  void font(uint8_t size, uint8_t cd) {
    modify(0xCC, 0xF0, size);
    wr(0xCD, cd);
  }
  void print(int x, int y, const std::string& s) {
    modify(0x03, 0, 0x04);
    wrxy(0x63, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    cmd(0x04);
    for (unsigned char c : s) {
      data(c);
      EXPECT_EQ(status() & 0x80, 0);  // the write FIFO never reports full
    }
    wait_idle();
    modify(0x03, 0x04, 0);
  }
  // Text position as the registers show it.
  int tx() { return rd(0x63) | rd(0x64) << 8; }
  int ty() { return rd(0x65) | rd(0x66) << 8; }
};

struct SizeCase {
  uint8_t size_bits;
  int w, h;
  int ex, ey;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.w << "x" << c.h << " enlarged " << c.ex << "x" << c.ey; }

class TextSizeTest : public TextTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(TextSizeTest, GlyphCellEnlargedAndAdvanced) {
  const SizeCase c = GetParam();
  const uint8_t cd = static_cast<uint8_t>(0x80 | (c.ex - 1) << 2 | (c.ey - 1));  // whole cells, filled background
  font(c.size_bits, cd);
  print(3, 2, "H");
  const int cw = c.w * c.ex, ch = c.h * c.ey;
  // The cell is painted in foreground or background, nothing around it.
  for (int y = 2; y < 2 + ch; ++y)
    for (int x = 3; x < 3 + cw; ++x) ASSERT_TRUE(px(x, y) == kFg || px(x, y) == kBg) << x << "," << y;
  EXPECT_EQ(px(3 + cw, 2), 0u);
  EXPECT_EQ(px(2, 2), 0u);
  EXPECT_EQ(px(3, 2 + ch), 0u);
  // Each glyph bit becomes an ex x ey block.
  const uint16_t idx = vb::cgrom::kCodeToGlyph[0]['H'];
  int ink = 0;
  for (int r = 0; r < c.h; ++r) {
    for (int col = 0; col < c.w; ++col) {
      bool bit;
      if (c.w == 8) {
        bit = (vb::cgrom::kGlyphs8x16[idx][r] >> (7 - col)) & 1;
      } else {
        const uint8_t* g = c.w == 12 ? vb::cgrom::kGlyphs12x24[idx] : vb::cgrom::kGlyphs16x32[idx];
        bit = (g[r * 2 + col / 8] >> (7 - col % 8)) & 1;
      }
      ink += bit;
      for (int k = 0; k < c.ex * c.ey; ++k) {
        const int x = 3 + col * c.ex + k % c.ex, y = 2 + r * c.ey + k / c.ex;
        ASSERT_EQ(px(x, y), bit ? kFg : kBg) << "glyph row " << r << " column " << col;
      }
    }
  }
  EXPECT_GT(ink, c.h);  // an 'H' has two full strokes
  EXPECT_EQ(tx(), 3 + cw);
  EXPECT_EQ(ty(), 2);
}

INSTANTIATE_TEST_SUITE_P(SizesAndEnlargements, TextSizeTest,
                         ::testing::Values(SizeCase{0x00, 8, 16, 1, 1}, SizeCase{0x00, 8, 16, 2, 3},
                                           SizeCase{0x10, 12, 24, 1, 1}, SizeCase{0x10, 12, 24, 2, 2},
                                           SizeCase{0x20, 16, 32, 1, 1}, SizeCase{0x20, 16, 32, 3, 1},
                                           SizeCase{0x00, 8, 16, 4, 4}),
                         [](const ::testing::TestParamInfo<SizeCase>& i) {
                           const SizeCase& c = i.param;
                           return std::to_string(c.w) + "x" + std::to_string(c.h) + "_x" + std::to_string(c.ex) + "_y" +
                                  std::to_string(c.ey);
                         });

TEST_F(TextTest, TransparentBackgroundKeepsWhatWasThere) {
  fg565(0x07E0);
  p1(0, 0);
  p2(60, 40);
  start(0x76, 0xE0);
  fg565(static_cast<uint16_t>(kFg));
  font(0x00, 0xC0);  // whole cells, transparent
  print(0, 0, "H");
  int fg = 0, green = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) (px(x, y) == kFg ? fg : green) += px(x, y) == kFg || px(x, y) == 0x07E0;
  EXPECT_GT(fg, 10);
  EXPECT_GT(green, 60);
  EXPECT_EQ(fg + green, 128);
}

TEST_F(TextTest, SpacingAndProportionalAdvance) {
  font(0x00, 0x80);
  wr(0xD1, 3);
  print(0, 0, "AB");
  EXPECT_EQ(tx(), 22);  // two 8-pixel cells plus 3 each
  wr(0xD1, 0);
  font(0x00, 0x00);  // alignment off: advance by inked width
  print(0, 40, "i");
  const int narrow = tx();
  print(0, 40, "W");
  const int wide = tx();
  EXPECT_LT(narrow, wide);
  EXPECT_LE(wide, 8);
  print(0, 40, " ");
  EXPECT_EQ(tx(), 4);  // a blank glyph takes half a cell
}

TEST_F(TextTest, WrapsAtTheWindowEdgeWithLineDistance) {
  window(10, 20, 30, 100);  // room for three 8-pixel cells a line
  font(0x00, 0x80);
  wr(0xD0, 2);
  print(10, 20, "ABCD");
  EXPECT_EQ(tx(), 18);  // D went to the start of the next line
  EXPECT_EQ(ty(), 20 + 16 + 2);
  EXPECT_NE(px(10 + 1, 38 + 8), 0u);  // D drawn there
  EXPECT_EQ(px(40, 20), 0u);          // nothing right of the window
}

TEST_F(TextTest, WrapsPastTheBottomToTheTop) {
  window(0, 0, 16, 40);  // two cells wide, two lines high
  font(0x00, 0x80);
  print(0, 0, "ABCDE");
  EXPECT_EQ(ty(), 0);  // E started the third line, back at the top
  EXPECT_EQ(tx(), 8);
}

TEST_F(TextTest, CodesWithoutAGlyphAreBlankCells) {
  font(0x00, 0x80);
  print(0, 0, std::string("\x01", 1));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(px(x, y), kBg);
  EXPECT_EQ(tx(), 8);
}

TEST_F(TextTest, LatinOneUpperHalfHasGlyphs) {
  font(0x00, 0xC0);
  print(0, 0, "\xC9");  // E with acute
  int ink = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) ink += px(x, y) == kFg;
  EXPECT_GT(ink, 10);
}

TEST_F(TextTest, UserDefinedCharactersFromCharacterRam) {
  // Glyph of code 0x8001 (16x16, two bytes a row) at CGRAM 0x40000 + 32.
  const uint32_t cgram = 0x40000;
  wr32(0xDB, cgram);
  for (int r = 0; r < 16; ++r) {
    m->set_sdram_byte(cgram + 32 + r * 2, r == 0 ? 0xFF : 0x80);
    m->set_sdram_byte(cgram + 32 + r * 2 + 1, r == 0 ? 0xFF : 0x01);
  }
  modify(0xCC, 0xC0, 0x80);  // user-defined characters
  wr(0xCD, 0x80);
  modify(0x03, 0, 0x04);
  wrxy(0x63, 0, 0);
  cmd(0x04);
  data(0x80);  // high byte, then low byte
  data(0x01);
  cmd(0x04);
  data(0x8001);  // or the whole code in one word
  wait_idle();
  for (int base : {0, 16}) {
    EXPECT_EQ(px(base + 0, 0), kFg);
    EXPECT_EQ(px(base + 15, 0), kFg);
    EXPECT_EQ(px(base + 0, 9), kFg);
    EXPECT_EQ(px(base + 15, 9), kFg);
    EXPECT_EQ(px(base + 7, 9), kBg);
  }
  EXPECT_EQ(tx(), 32);
  // A single byte below 0x80 in this mode comes from the internal ROM.
  cmd(0x04);
  data('H');
  EXPECT_EQ(tx(), 40);
}

TEST_F(TextTest, ClippedToTheActiveWindow) {
  window(0, 0, 100, 10);
  font(0x00, 0x80);
  print(0, 0, "H");
  EXPECT_NE(px(0, 9), 0u);
  EXPECT_EQ(px(0, 10), 0u);
}
