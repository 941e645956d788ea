// Display output (main window, PIP windows, cursors, colour bar, panel
// signals), the PNG helpers, and composed scenes against reference images.
#include <string>
#include <vector>

#include "model_fixture.h"

// Draws into the model's memory through its registers and checks the picture that the panel would
// show. Pixels asked for on the panel are RGB888, while the drawing colours are RGB565.
class DisplayTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    bus16();
  }
  // modify takes the bits to clear, then the bits to set; here bit 6 turns the display on and the
  // rest stays.
  void display_on() { modify(0x12, 0, 0x40); }
  // Both corners are included, so fill(0, 0, 0, 0) paints one pixel. The foreground colour stays
  // at c afterwards.
  void fill(int x1, int y1, int x2, int y2, uint16_t c) {
    fg565(c);
    p1(x1, y1);
    p2(x2, y2);
    start(0x76, 0xE0);
  }
  // PIP window `win` (1 or 2): 16 bpp image at addr, width iw, shown part at
  // (ix, iy) of size w x h, placed at (dx, dy).
  void pip(int win, uint32_t addr, int iw, int ix, int iy, int w, int h, int dx, int dy) {
    // Register 0x11 holds a two-bit depth for each window, bits 3:2 for PIP 1 and 1:0 for PIP 2;
    // both cases leave 01, which is 16 bpp.
    modify(0x11, win == 1 ? 0x08 : 0x02, win == 1 ? 0x04 : 0x01);
    // Bit 4 picks the window that registers 0x2A to 0x3B belong to, so it must be set before they
    // are written.
    modify(0x10, 0x10, win == 1 ? 0x00 : 0x10);
    wrxy(0x2A, static_cast<uint32_t>(dx), static_cast<uint32_t>(dy));
    wr32(0x2E, addr);
    wr16(0x32, static_cast<uint32_t>(iw));
    wrxy(0x34, static_cast<uint32_t>(ix), static_cast<uint32_t>(iy));
    wrxy(0x38, static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    // The window is enabled last, when its parameters are complete.
    modify(0x10, 0, win == 1 ? 0x80 : 0x40);
  }
};

TEST_F(DisplayTest, DisplayOffShowsBlackWhileTheCanvasKeepsTheDrawing) {
  fill(0, 0, 10, 10, 0xF800);
  const vb::RgbImage panel = m->render_panel();
  ASSERT_EQ(panel.width, 64);
  ASSERT_EQ(panel.height, 48);
  EXPECT_EQ(panel.get(5, 5), 0u);
  const vb::RgbImage canvas = m->render_canvas();
  EXPECT_EQ(canvas.get(5, 5), 0xFF0000u);
  display_on();
  EXPECT_EQ(m->render_panel().get(5, 5), 0xFF0000u);
}

TEST_F(DisplayTest, PanelSizeFollowsTheTimingRegisters) {
  // Width is (0x3B + 1) * 8 + 0 = 480 and height is 0x010F + 1 = 272. Register 0x15 adds single
  // pixels, hence 485 further down.
  const std::vector<std::pair<uint8_t, uint8_t>> timing = {{0x14, 0x3B}, {0x15, 0x00}, {0x1A, 0x0F}, {0x1B, 0x01}};
  for (auto [r, v] : timing) wr(r, v);
  EXPECT_EQ(m->panel_width(), 480);
  EXPECT_EQ(m->panel_height(), 272);
  wr(0x15, 5);
  EXPECT_EQ(m->render_panel().width, 485);
}

TEST_F(DisplayTest, MainWindowShowsItsImageFromItsStart) {
  // A 100-wide 16 bpp image at 0x8000 with a marker at (10, 5).
  put16(0x8000 + (5 * 100 + 10) * 2, 0x07E0);
  // With the window starting at (10, 5), image pixel (12, 6) appears at panel (2, 1).
  put16(0x8000 + (6 * 100 + 12) * 2, 0x001F);
  wr32(0x20, 0x8000);
  wr16(0x24, 100);
  wrxy(0x26, 10, 5);
  display_on();
  const vb::RgbImage p = m->render_panel();
  EXPECT_EQ(p.get(0, 0), 0x00FF00u);
  EXPECT_EQ(p.get(2, 1), 0x0000FFu);
  // 8 bpp main window reads one byte a pixel.
  modify(0x10, 0x0C, 0x00);
  // At one byte a pixel, (10, 5) lies 510 bytes in instead of 1020. 0xE0 has the three red bits of
  // RGB332 set.
  m->set_sdram_byte(0x8000 + 5 * 100 + 10, 0xE0);
  EXPECT_EQ(m->render_panel().get(0, 0), 0xFF0000u);
}

TEST_F(DisplayTest, PipParametersAreBankedPerWindow) {
  modify(0x10, 0x10, 0x00);
  wr(0x2A, 0x11);
  // 0x2A and 0x3B are the two ends of the banked range.
  wr(0x3B, 0x01);
  modify(0x10, 0, 0x10);
  wr(0x2A, 0x22);
  EXPECT_EQ(rd(0x2A), 0x22);
  EXPECT_EQ(rd(0x3B), 0x00);
  modify(0x10, 0x10, 0);
  EXPECT_EQ(rd(0x2A), 0x11);
  EXPECT_EQ(rd(0x3B), 0x01);
  // Reads the second bank directly while bit 4 still selects the first.
  EXPECT_EQ(m->pip_reg(2, 0x2A), 0x22);
}

TEST_F(DisplayTest, PipOneIsShownAbovePipTwo) {
  for (int i = 0; i < 16 * 16; ++i) {
    put16(0x10000 + i * 2, 0xF800);
    put16(0x20000 + i * 2, 0x07E0);
  }
  // PIP 2 covers 8 to 23 on both axes and PIP 1 covers 16 to 31, so they overlap from 16 to 23.
  pip(2, 0x20000, 16, 0, 0, 16, 16, 8, 8);
  pip(1, 0x10000, 16, 0, 0, 16, 16, 16, 16);
  display_on();
  const vb::RgbImage p = m->render_panel();
  EXPECT_EQ(p.get(8, 8), 0x00FF00u);
  EXPECT_EQ(p.get(20, 20), 0xFF0000u);  // overlap: PIP 1
  EXPECT_EQ(p.get(31, 31), 0xFF0000u);
  EXPECT_EQ(p.get(32, 32), 0u);
  modify(0x10, 0x80, 0);  // hide PIP 1
  EXPECT_EQ(m->render_panel().get(20, 20), 0x00FF00u);
}

TEST_F(DisplayTest, ColourBarReplacesThePicture) {
  fill(0, 0, 63, 47, 0x8410);
  // Sets the display bit and the colour bar bit together; the grey fill would show if the bar did
  // not replace it.
  modify(0x12, 0, 0x60);
  const vb::RgbImage p = m->render_panel();
  const uint32_t bars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};
  // The 64-pixel panel gives 8 pixels a bar, and the sample is taken mid-bar: bar 3 at x = 28.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(p.get(i * 8 + 4, 20), bars[i]) << "bar " << i;
}

TEST_F(DisplayTest, ScanDirectionsAndColourOrder) {
  fill(0, 0, 0, 0, 0xF800);  // red pixel at the top-left corner
  display_on();
  modify(0x12, 0, 0x10);  // right to left
  EXPECT_EQ(m->render_panel().get(63, 0), 0xFF0000u);
  // Bit 4 is still set, so both axes are now mirrored and the corner pixel moves to (63, 47).
  modify(0x12, 0, 0x08);  // and bottom to top
  EXPECT_EQ(m->render_panel().get(63, 47), 0xFF0000u);
  // Clearing 0x18 restores the normal scan directions, which brings the pixel back to (0, 0).
  modify(0x12, 0x18, 0x05);  // BGR on the data lines: red shows as blue
  EXPECT_EQ(m->render_panel().get(0, 0), 0x0000FFu);
  modify(0x12, 0, 0x07);  // idle data lines
  EXPECT_EQ(m->render_panel().get(0, 0), 0u);
}

TEST_F(DisplayTest, GraphicCursorShapeColoursAndPosition) {
  fill(0, 0, 63, 47, 0x8410);
  // Shape 2: row 0 all colour 2, row 1 transparent, row 2 inverted, the rest colour 1.
  modify(0x03, 0x03, 0x02);
  modify(0x3C, 0x0C, 0x04);
  cmd(0x04);
  // A 32x32 shape at two bits a pixel takes 256 bytes, 8 a row. The pairs mean 00 colour 1, 01
  // colour 2, 10 transparent and 11 inverted.
  for (int i = 0; i < 256; ++i) data(i < 8 ? 0x55 : i < 16 ? 0xAA : i < 24 ? 0xFF : 0x00);
  // Points the memory port back at the canvas.
  modify(0x03, 0x03, 0x00);
  wr(0x44, 0xE0);  // colour 1 red
  wr(0x45, 0x03);  // colour 2 blue
  wrxy(0x40, 10, 20);
  modify(0x3C, 0, 0x10);
  display_on();
  const vb::RgbImage p = m->render_panel();
  EXPECT_EQ(p.get(10, 20), 0x0000FFu);
  // Column 41 is the last of the 32 starting at x = 10; column 42 is outside.
  EXPECT_EQ(p.get(41, 20), 0x0000FFu);
  // 0x8410 widens to 8 bits by repeating the top bits: 16 of 31 becomes 0x84, and 32 of 63 becomes
  // 0x82.
  EXPECT_EQ(p.get(10, 21), 0x848284u);  // the grey below shows through
  EXPECT_EQ(p.get(10, 22), 0x848284u ^ 0xFFFFFFu);
  EXPECT_EQ(p.get(10, 23), 0xFF0000u);
  EXPECT_EQ(p.get(42, 20), 0x848284u);
  EXPECT_EQ(p.get(9, 20), 0x848284u);
}

TEST_F(DisplayTest, PngWriteAndReadBack) {
  fill(3, 3, 20, 10, 0x07E0);
  const std::string path = std::string(MODEL_OUT_DIR) + "/canvas_roundtrip.png";
  ASSERT_TRUE(m->write_canvas_png(path));
  vb::RgbImage back;
  std::string err;
  ASSERT_TRUE(vb::read_png(path, &back, &err)) << err;
  EXPECT_TRUE(vb::compare_images(back, m->render_canvas()).equal);
}

TEST_F(DisplayTest, CompareNamesTheFirstWrongPixelAndMissingReferenceFails) {
  vb::RgbImage a(4, 3), b(4, 3);
  b.set(2, 1, 0x123456);
  // A difference of one step in blue still counts as a wrong pixel.
  b.set(3, 2, 0x000001);
  const vb::ImageCompare r = vb::compare_images(a, b);
  EXPECT_FALSE(r.equal);
  EXPECT_EQ(r.first_x, 2);
  EXPECT_EQ(r.first_y, 1);
  EXPECT_EQ(r.differing, 2u);
  EXPECT_NE(r.message.find("(2, 1)"), std::string::npos) << r.message;
  const vb::RgbImage d = vb::difference_image(a, b);
  EXPECT_EQ(d.get(2, 1), 0xFF0000u);
  EXPECT_NE(d.get(0, 0), 0xFF0000u);
  // Both images have 12 equal pixels, so the shape alone must make them differ.
  EXPECT_FALSE(vb::compare_images(vb::RgbImage(4, 3), vb::RgbImage(3, 4)).equal);
  // The checks below expect a missing or differing reference to fail, so they run only while
  // UPDATE_REFS is unset.
  if (std::getenv("UPDATE_REFS") == nullptr) {
    const vb::ImageCompare miss =
        vb::compare_with_reference(a, std::string(MODEL_OUT_DIR) + "/no_such_reference.png", "");
    EXPECT_FALSE(miss.equal);
    EXPECT_NE(miss.message.find("UPDATE_REFS=1"), std::string::npos);
    // A mismatch writes the difference image.
    const std::string ref = std::string(MODEL_OUT_DIR) + "/cmp_ref.png";
    const std::string diff = std::string(MODEL_OUT_DIR) + "/cmp_diff.png";
    ASSERT_TRUE(vb::write_png(ref, b));
    EXPECT_FALSE(vb::compare_with_reference(a, ref, diff).equal);
    vb::RgbImage got;
    ASSERT_TRUE(vb::read_png(diff, &got));
    EXPECT_EQ(got.get(2, 1), 0xFF0000u);
  }
}

// ---------------------------------------------------------------- composed scenes

class SceneTest : public DisplayTest {
 protected:
  vb::Qx560Options options() override {
    vb::Qx560Options o;
    o.reset_width = 160;
    o.reset_height = 120;
    return o;
  }
  // Centre and radii must be loaded before start, which draws with whatever the registers hold.
  void shape76(uint8_t code, uint16_t c, int cx, int cy, int rx, int ry) {
    fg565(c);
    centre(cx, cy);
    radii(rx, ry);
    start(0x76, code);
  }
  void text(int x, int y, uint8_t cc, uint8_t cd, uint16_t fgc, uint16_t bgc, const std::string& s) {
    // The mask replaces the upper four bits alone, so cc must not use the lower ones.
    modify(0xCC, 0xF0, cc);
    wr(0xCD, cd);
    fg565(fgc);
    bg565(bgc);
    modify(0x03, 0, 0x04);
    wrxy(0x63, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    cmd(0x04);
    for (unsigned char ch : s) data(ch);
    // The characters must be finished before text mode is switched off again.
    wait_idle();
    modify(0x03, 0x04, 0);
  }
};

TEST_F(SceneTest, Shapes) {
  fill(0, 0, 160, 120, 0xFFFF);
  shape76(0x80, 0xF800, 20, 20, 15, 15);
  shape76(0xC0, 0x07E0, 60, 20, 15, 10);
  shape76(0x90, 0x001F, 100, 10, 12, 12);
  shape76(0xD2, 0xF81F, 100, 35, 12, 8);
  shape76(0x93, 0x0000, 130, 10, 20, 12);
  fg565(0x8410);
  p1(5, 45);
  p2(45, 75);
  radii(8, 6);
  start(0x76, 0xF0);
  // Only the colour changes; the next start reuses the corners and radii still in the registers,
  // so it draws on the same rounded shape.
  fg565(0x0000);
  start(0x76, 0xB0);
  fg565(0x051F);
  p1(55, 45);
  p2(95, 75);
  start(0x76, 0xA0);
  fg565(0xFFE0);
  p1(60, 50);
  p2(90, 50);
  p3(75, 72);
  start(0x67, 0xA2);
  fg565(0xF800);
  start(0x67, 0x82);
  fg565(0x07FF);
  p1(105, 50);
  p2(150, 48);
  p3(155, 80);
  // For this five-cornered shape the radius and centre registers carry the fourth and fifth
  // points, (100, 78) and (110, 62).
  radii(100, 78);
  centre(110, 62);
  start(0x67, 0xA9);
  fg565(0x0000);
  start(0x67, 0x8F);
  fg565(0xF800);
  p1(5, 85);
  p2(150, 115);
  start(0x67, 0x80);
  p1(5, 115);
  p2(60, 85);
  p3(90, 110);
  // Here the radius registers hold the fourth point, (30, 90).
  radii(30, 90);
  start(0x67, 0x8D);
  display_on();
  EXPECT_TRUE(MatchesReference(m->render_panel(), "scene_shapes"));
}

TEST_F(SceneTest, Text) {
  fill(0, 0, 160, 120, 0xFFFF);
  // A green band under the text makes transparent and opaque backgrounds tell apart.
  fill(0, 30, 160, 60, 0x07E0);
  text(2, 2, 0x00, 0x00, 0x0000, 0xFFFF, "Text 8x16, ok?");
  text(2, 20, 0x10, 0xC0, 0xF800, 0xFFFF, "PWM TEST");  // transparent over the bar
  text(2, 46, 0x20, 0x81, 0x001F, 0xFFE0, "Wy");           // 16x32, height x2
  text(60, 46, 0x00, 0x8A, 0xFFFF, 0xF800, "x3");          // width x3, height x3
  // 60 pixels hold 7 whole characters of 8 pixels, fewer than the 13 sent.
  window(100, 70, 60, 50);                                 // wrapping inside a narrow window
  text(100, 70, 0x00, 0x80, 0x0000, 0xFFE0, "wrapping text");
  display_on();
  EXPECT_TRUE(MatchesReference(m->render_panel(), "scene_text"));
}

TEST_F(SceneTest, PanelComposition) {
  // Main image: a 200-wide frame at 0x40000 seen from (20, 10).
  canvas(0x40000, 200);
  window(0, 0, 200, 150);
  fill(0, 0, 200, 150, 0x0010);
  // The centre (100, 70) in the image appears at (80, 60) on the panel, because the view starts at
  // (20, 10).
  shape76(0xC0, 0xFFE0, 100, 70, 40, 30);
  wr32(0x20, 0x40000);
  wr16(0x24, 200);
  wrxy(0x26, 20, 10);
  // PIP images: stripes at 0x80000 and a checker at 0x90000, 32x32.
  canvas(0x80000, 32);
  window(0, 0, 32, 32);
  for (int i = 0; i < 4; ++i) fill(0, i * 8, 31, i * 8 + 3, 0xF800);
  canvas(0x90000, 32);
  fill(0, 0, 31, 31, 0xFFFF);
  // The green cells lie along the diagonal only.
  for (int i = 0; i < 4; ++i) fill(i * 8, i * 8, i * 8 + 7, i * 8 + 7, 0x07E0);
  // PIP 2 spans x 60 to 91 and y 40 to 71. PIP 1 starts at (80, 60), so the stripes cover its
  // lower right part.
  pip(2, 0x90000, 32, 0, 0, 32, 32, 60, 40);
  pip(1, 0x80000, 32, 4, 4, 24, 24, 80, 60);
  // Graphic cursor: an arrow-like wedge in colour 1 with a colour 2 edge.
  modify(0x03, 0x03, 0x02);
  modify(0x3C, 0x0C, 0x00);
  cmd(0x04);
  for (int row = 0; row < 32; ++row)
    for (int b = 0; b < 8; ++b) {
      uint8_t v = 0;
      for (int k = 0; k < 4; ++k) {
        const int col = b * 4 + k;
        // In row 10, columns 0 to 4 get colour 1, column 5 is the colour 2 edge and the rest is
        // transparent.
        const int bits = col > row / 2 ? 2 : col == row / 2 ? 1 : 0;
        // The leftmost of the four pixels goes into bits 7:6.
        v = static_cast<uint8_t>(v | bits << (6 - 2 * k));
      }
      data(v);
    }
  modify(0x03, 0x03, 0x00);
  wr(0x44, 0xFF);
  wr(0x45, 0xE0);
  wrxy(0x40, 10, 70);
  // Text cursor at the text position of a 16x32 font.
  modify(0xCC, 0xF0, 0x20);
  wrxy(0x63, 140, 20);
  wr(0x3E, 12);
  wr(0x3F, 3);
  // Bit 4 shows the graphic cursor and bit 1 the text cursor.
  modify(0x3C, 0, 0x12);
  display_on();
  EXPECT_TRUE(MatchesReference(m->render_panel(), "scene_panel"));
}

TEST_F(SceneTest, BlockTransfers) {
  fill(0, 0, 160, 120, 0xFFFF);
  // A 16x16 source picture drawn at (0, 0) of the canvas.
  for (int i = 0; i < 8; ++i) shape76(0x80, static_cast<uint16_t>(0xF800 >> i), 8, 8, static_cast<uint32_t>(i), static_cast<uint32_t>(i));
  // Loads the operands without starting. All three images are the same 160-wide canvas, and S1
  // sits at the destination, so raster operations and blending combine with what is already there.
  auto bte = [&](uint8_t op, uint8_t rop, int sx, int sy, int dx, int dy, int w, int h) {
    modify(0x92, 0x7F, 0x25);
    wr32(0x93, 0);
    wr16(0x97, 160);
    wrxy(0x99, static_cast<uint32_t>(sx), static_cast<uint32_t>(sy));
    wr32(0x9D, 0);
    wr16(0xA1, 160);
    wrxy(0xA3, static_cast<uint32_t>(dx), static_cast<uint32_t>(dy));
    wr32(0xA7, 0);
    wr16(0xAB, 160);
    wrxy(0xAD, static_cast<uint32_t>(dx), static_cast<uint32_t>(dy));
    wrxy(0xB1, static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    cmd(0x91);
    data(static_cast<uint8_t>(rop << 4 | op));
  };
  // Starts the loaded transfer and waits for its end. Bit 0 is cleared first, so an earlier 16x16
  // choice does not carry over; 1 selects 16x16 patterns and 0 selects 8x8.
  auto go = [&](uint8_t pattern16) {
    modify(0x90, 0x01, static_cast<uint8_t>(0x10 | pattern16));
    wait_idle();
  };
  bte(2, 12, 0, 0, 20, 0, 16, 16);  // plain copy
  go(0);
  fill(40, 0, 55, 15, 0x001F);
  bte(2, 6, 0, 0, 40, 0, 16, 16);  // XOR with what is there
  go(0);
  fill(60, 0, 75, 15, 0x07E0);
  // The background colour is the chroma key.
  bg565(0xFFFF);
  bte(5, 0, 0, 0, 60, 0, 16, 16);  // chroma key: the white is left out
  go(0);
  bte(6, 12, 4, 4, 0, 20, 80, 24);  // 8x8 pattern tiled
  go(0);
  bte(6, 12, 0, 0, 80, 20, 80, 24);  // 16x16 pattern tiled
  go(1);
  fill(0, 46, 159, 56, 0x07E0);
  bte(10, 0, 0, 20, 0, 46, 160, 11);  // blend the patterns over green
  // The level must be set before go. 0 would show S0 alone and 255 S1 alone, so 96 leaves the
  // patterns stronger than the green.
  wr(0xB5, 96);
  go(0);
  // Colour expansion from the host: a "1" bitmap of 16x8, then a solid fill.
  fg565(0x0000);
  bg565(0xFFE0);
  bte(8, 15, 0, 0, 10, 60, 16, 8);
  // Started by hand, since go would wait for an end that cannot come before the host has sent its
  // words.
  modify(0x90, 0, 0x10);
  cmd(0x04);
  // One word a row, highest bit leftmost: 0x0180 sets columns 7 and 8. Eight words complete the
  // 16x8 area.
  for (uint16_t w : {0x0180, 0x0380, 0x0780, 0x0180, 0x0180, 0x0180, 0x07E0, 0x0000}) data(w);
  wait_idle();
  fg565(0xF81F);
  bte(12, 0, 0, 0, 40, 60, 30, 20);
  go(0);
  display_on();
  EXPECT_TRUE(MatchesReference(m->render_panel(), "scene_bte"));
}
