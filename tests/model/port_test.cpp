// The memory data port: pixel streams through the active window, write
// directions, depths and host formats, linear addressing, the RAM targets.
#include <utility>
#include <vector>

#include "model_fixture.h"

namespace {
using XY = std::pair<int, int>;
}

// With the 16-bit bus and RGB565 set here, one data word is one pixel. Tests that need another
// format change it themselves.
class PortTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    bus16();
  }
  // Selects the memory port once; the selection stays through data cycles, so a test can carry on
  // the same stream with plain data() calls afterwards.
  void stream(const std::vector<uint16_t>& words) {
    cmd(0x04);
    for (uint16_t w : words) data(w);
  }
};

TEST_F(PortTest, PictureStreamFillsExactlyTheWindowRowByRow) {
  window(5, 3, 4, 3);
  // The write position has its own registers, apart from the window's, so both are set before a
  // stream.
  goto_xy(5, 3);
  std::vector<uint16_t> words;
  for (int i = 1; i <= 12; ++i) words.push_back(static_cast<uint16_t>(0x1000 + i));
  stream(words);
  // Column is i % 4 and row is i / 4, from the window's origin: word 6 lands on (7, 4) as 0x1007.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(px(5 + i % 4, 3 + i / 4), 0x1001u + i) << "pixel " << i;
  // Nothing around the window.
  for (XY p : std::vector<XY>{{4, 3}, {9, 3}, {5, 2}, {5, 6}, {9, 5}, {4, 5}}) EXPECT_EQ(px(p.first, p.second), 0u);
  // Past the last row the position starts again at the top.
  data(0xBEEF);
  EXPECT_EQ(px(5, 3), 0xBEEFu);
}

TEST_F(PortTest, RedPictureByteOrderHighByteFirst) {
  // The picture stream forms each word from its high byte first: 0xF8 0x00 is red.
  window(10, 10, 2, 1);
  goto_xy(10, 10);
  const uint8_t bytes[4] = {0xF8, 0x00, 0x00, 0x1F};
  // The shifts promote to int, and the braced list would reject the narrowing without the casts.
  stream({static_cast<uint16_t>(bytes[0] << 8 | bytes[1]), static_cast<uint16_t>(bytes[2] << 8 | bytes[3])});
  EXPECT_EQ(m->canvas_rgb(10, 10), 0xFF0000u);
  EXPECT_EQ(m->canvas_rgb(11, 10), 0x0000FFu);
  // Pixel (10, 10) of the 64-pixel canvas is at byte 1300. The word is stored low byte first, the
  // reverse of the picture's byte order.
  EXPECT_EQ(m->sdram_byte((10 * 64 + 10) * 2), 0x00);  // low byte first in SDRAM
  EXPECT_EQ(m->sdram_byte((10 * 64 + 10) * 2 + 1), 0xF8);
}

TEST_F(PortTest, WritePositionAdvancesAcrossTheWindowEdge) {
  window(5, 3, 4, 3);
  goto_xy(7, 4);  // inside, two columns from the right edge
  // The window covers x 5 to 8, so two words finish row 4 and the next two start row 5 at its left
  // edge. The position then rests on (7, 5), the next pixel to be written.
  stream({1, 2, 3, 4});
  EXPECT_EQ(px(7, 4), 1u);
  EXPECT_EQ(px(8, 4), 2u);
  EXPECT_EQ(px(5, 5), 3u);
  EXPECT_EQ(px(6, 5), 4u);
  EXPECT_EQ(px(9, 4), 0u);
  EXPECT_EQ(m->write_x(), 7);
  EXPECT_EQ(m->write_y(), 5);
}

TEST_F(PortTest, EachWriteDirection) {
  struct Case {
    uint8_t dir;
    XY start;
    std::vector<XY> order;
  };
  // Direction 0 goes right then down, 1 left then down, 2 down then right, 3 up then right. Each
  // case starts in the corner from which its order covers the whole 3x2 window.
  const std::vector<Case> cases = {
      {0, {5, 3}, {{5, 3}, {6, 3}, {7, 3}, {5, 4}, {6, 4}, {7, 4}}},
      {1, {7, 3}, {{7, 3}, {6, 3}, {5, 3}, {7, 4}, {6, 4}, {5, 4}}},
      {2, {5, 3}, {{5, 3}, {5, 4}, {6, 3}, {6, 4}, {7, 3}, {7, 4}}},
      {3, {5, 4}, {{5, 4}, {5, 3}, {6, 4}, {6, 3}, {7, 4}, {7, 3}}},
  };
  for (const Case& c : cases) {
    modify(0x02, 0x06, static_cast<uint8_t>(c.dir << 1));
    window(5, 3, 3, 2);
    goto_xy(c.start.first, c.start.second);
    std::vector<uint16_t> w;
    // The direction is part of the value, as in 0x303 for the third word of direction 2, so pixels
    // left by an earlier case cannot satisfy a later one.
    for (size_t i = 0; i < c.order.size(); ++i) w.push_back(static_cast<uint16_t>(0x100 * (c.dir + 1) + i + 1));
    stream(w);
    for (size_t i = 0; i < c.order.size(); ++i)
      EXPECT_EQ(px(c.order[i].first, c.order[i].second), w[i]) << "direction " << int(c.dir) << " word " << i;
  }
}

TEST_F(PortTest, PositionOutsideTheWindowWritesNothingButMovesIntoIt) {
  window(5, 3, 4, 3);
  goto_xy(20, 3);  // right of the window: the first word goes nowhere
  stream({7, 8});
  EXPECT_EQ(px(20, 3), 0u);
  // A position right of the window counts as the end of its row: the dropped word moves it to the
  // start of row 4, not back to (5, 3).
  EXPECT_EQ(px(5, 4), 8u);
}

TEST_F(PortTest, CanvasStartWidthAndDepths) {
  struct Case {
    uint8_t depth_bits;
    int bpp;
    uint32_t raw_red;
  };
  for (const Case& c : std::vector<Case>{{0x00, 1, 0xE0}, {0x01, 2, 0xF800}, {0x03, 3, 0xFF0000}}) {
    modify(0x5E, 0x03, c.depth_bits);
    canvas(0x1001, 16);  // odd address: no alignment assumed
    window(0, 0, 16, 4);
    goto_xy(3, 2);
    stream({0xF800});
    // Pixel (3, 2) is number 35 of the 16-pixel-wide canvas; at three bytes each that is 0x1001 +
    // 105 = 0x106A.
    const uint32_t a = 0x1001 + (2 * 16 + 3) * c.bpp;
    uint32_t v = 0;
    for (int i = 0; i < c.bpp; ++i) v |= uint32_t(m->sdram_byte(a + i)) << (8 * i);
    EXPECT_EQ(v, c.raw_red) << c.bpp << " bytes a pixel";
    // Compares only the top three bits of red, which is all that an 8 bpp pixel keeps.
    EXPECT_EQ(m->canvas_rgb(3, 2) & 0xE00000u, 0xE00000u);
  }
}

TEST_F(PortTest, HostFormats) {
  modify(0x5E, 0x03, 0x03);  // 24 bpp canvas keeps every bit
  window(0, 0, 64, 48);
  struct Case {
    const char* what;
    uint8_t bus16, fmt;
    std::vector<uint16_t> words;
    std::vector<uint32_t> pixels;
  };
  // With 8 bpp on the 16-bit bus only the low byte counts, so the 0x12 of 0x12E0 is dropped. Mode
  // 1 packs two pixels in three words: 0x6611 carries the red of the first pixel and the blue of
  // the second. Mode 2 spends two words on each pixel and ignores the high byte of the second. The
  // 8-bit bus takes the lowest byte first.
  const std::vector<Case> cases = {
      {"16-bit bus, 16 bpp", 1, 1, {0xF800, 0x001F}, {0xFF0000, 0x0000FF}},
      {"16-bit bus, 8 bpp", 1, 2, {0x12E0, 0x0003}, {0xFF0000, 0x0000FF}},
      {"16-bit bus, 24 bpp mode 1", 1, 0, {0x2233, 0x6611, 0x4455}, {0x112233, 0x445566}},
      {"16-bit bus, 24 bpp mode 2", 1, 3, {0x2233, 0x0011, 0x5566, 0x0044}, {0x112233, 0x445566}},
      {"8-bit bus, 16 bpp", 0, 1, {0x00, 0xF8, 0x1F, 0x00}, {0xFF0000, 0x0000FF}},
      {"8-bit bus, 24 bpp", 0, 0, {0x33, 0x22, 0x11}, {0x112233}},
      {"8-bit bus, 8 bpp", 0, 2, {0x1C, 0x03}, {0x00FF00, 0x0000FF}},
  };
  int row = 0;
  for (const Case& c : cases) {
    modify(0x01, 0x01, c.bus16);
    modify(0x02, 0xC0, static_cast<uint8_t>(c.fmt << 6));
    // Each case writes to a row of its own, so the check after its last pixel finds 0 unless the
    // stream produced one too many.
    goto_xy(0, row);
    stream(c.words);
    for (size_t i = 0; i < c.pixels.size(); ++i) EXPECT_EQ(m->canvas_rgb(static_cast<int>(i), row), c.pixels[i]) << c.what;
    EXPECT_EQ(m->canvas_rgb(static_cast<int>(c.pixels.size()), row), 0u) << c.what;
    ++row;
  }
}

TEST_F(PortTest, LinearAddressingWrapsAtTheEndOfSdram) {
  // Bit 2 of 0x5E switches to linear addressing, where 0x5F to 0x62 hold one 32-bit byte address
  // instead of x and y.
  modify(0x5E, 0, 0x04);
  const uint32_t end = m->sdram_size() - 2;
  wr32(0x5F, end);
  stream({0x1234, 0x5678});
  EXPECT_EQ(sd16(end), 0x1234);
  EXPECT_EQ(sd16(0), 0x5678);
  // The first word fills the last two bytes and the second goes to address 0, so the address
  // registers end at 2.
  EXPECT_EQ(m->reg(0x5F) | m->reg(0x60) << 8 | m->reg(0x61) << 16 | m->reg(0x62) << 24, 2);
}

TEST_F(PortTest, CanvasRowsEndAtTheEndOfSdram) {
  // A canvas whose rows run past the SDRAM end: those rows are not written.
  const uint32_t start = m->sdram_size() - 64 * 2 * 2;  // two rows left
  canvas(start, 64);
  window(0, 0, 64, 4);
  goto_xy(0, 1);
  // Enough for rows 1 and 2. Row 1 is the last that fits in the SDRAM; row 2 would begin exactly
  // at its end and must be dropped, where linear addressing would wrap.
  std::vector<uint16_t> w(128, 0x7777);
  stream(w);
  EXPECT_EQ(sd16(start + 64 * 2), 0x7777);
  EXPECT_EQ(sd16(m->sdram_size() - 2), 0x7777);
  EXPECT_EQ(sd16(0), 0);  // nothing wrapped to the start
}

TEST_F(PortTest, TextModeSendsCharactersToTheTextEngine) {
  modify(0x03, 0, 0x04);
  modify(0xCD, 0, 0x80);  // whole cells
  goto_xy(0, 0);
  wrxy(0x63, 0, 0);
  stream({'A'});
  EXPECT_EQ(m->characters_drawn(), 1u);
  EXPECT_EQ(m->text_x(), 8);
  // Back in graphics mode the next word lands on (0, 0): the character moved the text position by
  // 8 but left the graphics position alone.
  modify(0x03, 0x04, 0);
  stream({0x1234});
  EXPECT_EQ(px(0, 0), 0x1234u);
}

TEST_F(PortTest, GraphicCursorRamAndPaletteTargets) {
  // The low two bits of 0x03 choose where the memory port writes: 2 is the cursor RAM and 3, used
  // further down, the palette.
  modify(0x03, 0x03, 0x02);
  modify(0x3C, 0x0C, 0x08);  // cursor 3
  cmd(0x04);
  for (int i = 0; i < 256; ++i) data(static_cast<uint16_t>(i ^ 0x5A));
  data(0x77);  // the 257th byte wraps to the start
  // Cursors count from 0 here, so the field value 2 written to 0x3C is index 2. Entry 0 was first
  // 0x5A and then overwritten by the extra byte.
  EXPECT_EQ(m->cursor_ram(2, 1), 1 ^ 0x5A);
  EXPECT_EQ(m->cursor_ram(2, 255), 255 ^ 0x5A);
  EXPECT_EQ(m->cursor_ram(2, 0), 0x77);
  EXPECT_EQ(m->cursor_ram(0, 1), 0);
  modify(0x03, 0x03, 0x03);
  stream({0xF800, 0x07E0});
  EXPECT_EQ(m->palette(0), 0xF800);
  EXPECT_EQ(m->palette(1), 0x07E0);
  EXPECT_EQ(px(0, 0), 0u);  // nothing reached the canvas
}

TEST_F(ModelTest, FullPictureStreamOn1024x600) {
  // The firmware's picture: 800x480 at (112, 60), a FIFO poll every 32
  // pixels, then the empty wait and the whole-panel window again.
  m = std::make_unique<vb::Qx560>(vb::Qx560Options());
  // The new model replaces the fixture's and starts from its reset values, so it has to be
  // attached and given the 16-bit bus set-up again.
  m->attach(board);
  bus16();
  window(112, 60, 800, 480);
  goto_xy(112, 60);
  cmd(0x04);
  for (int j = 0; j < 480; ++j) {
    for (int i = 0; i < 800; ++i) {
      if (i % 32 == 0) {
        // The status read leaves the memory port selected, so the stream goes on without another
        // command write.
        ASSERT_EQ(status() & 0x80, 0);
      }
      // Each pixel holds the low 16 bits of its index in the picture. Index 0 would look like an
      // unwritten pixel, so the first one is red instead.
      data(static_cast<uint16_t>(j == 0 && i == 0 ? 0xF800 : (j * 800 + i) & 0xFFFF));
    }
  }
  EXPECT_EQ(status() & 0x40, 0x40);
  window(0, 0, 1024, 600);
  EXPECT_EQ(m->canvas_rgb(112, 60), 0xFF0000u);
  EXPECT_EQ(px(113, 60), 1u);
  EXPECT_EQ(px(112, 61), 800u);
  // The last index is 383999, which wraps to 56319 in 16 bits.
  EXPECT_EQ(px(911, 539), (479u * 800 + 799) & 0xFFFF);
  // The picture ends at x 911 and y 539; these points lie one pixel beyond its edges.
  for (auto [x, y] : std::vector<XY>{{111, 60}, {912, 60}, {112, 59}, {112, 540}, {911, 540}, {912, 539}})
    EXPECT_EQ(px(x, y), 0u) << x << "," << y;
}
