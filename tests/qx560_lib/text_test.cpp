// Text and cursors: mode switches, character source per character, the
// double-byte mapping, the font set-up and the cursor set-ups.
#include <vector>

#include "lib_fixture.h"
#include "qx560_lib.h"

class LibTextTest : public LibTest {};

TEST_F(LibTextTest, InternalFontStringSwitchesToTextModeAndBack) {
  QX560_Print_Internal_Font_String(64, 40, 0xF800, 0xFFFFFF, "AB");
  EXPECT_EQ(cycles(), Seq()
                          .m(0x03, 0x04)  // text mode
                          .m(0xCC, 0x00)  // internal character ROM
                          .fg(0xF800)
                          .bg(0xFFFF)  // low 16 bits of 0xFFFFFF
                          .xy(0x63, 64, 40)
                          .m(0x03, 0x04)
                          .c(0x04)
                          .d('A')
                          .s()
                          .d('B')
                          .s()
                          .s()            // engine idle
                          .m(0x03, 0x00)  // graphic mode
                          .v);

  fresh();
  QX560_Print_Internal_Font_String(0, 0, 0, 0, "");
  EXPECT_EQ(cycles(), Seq().m(0x03, 0x04).m(0xCC, 0x00).fg(0).bg(0).xy(0x63, 0, 0).m(0x03, 0x04).c(0x04).s().m(0x03, 0x00).v);
}

TEST_F(LibTextTest, OutsideFontStringSwitchesTheSourceForEveryCharacter) {
  const Seq head = Seq().m(0x03, 0x04).m(0xCC, 0x80).fg(0x001F).bg(0xFFE0).xy(0x63, 10, 20);
  const auto single = [](unsigned ch) { return Seq().m(0xCC, 0x00).c(0x04).d(ch).s(); };
  const auto pair = [](unsigned hi, unsigned lo) { return Seq().m(0xCC, 0x80).c(0x04).d(hi).s().d(lo).s(); };
  const Seq tail = Seq().s().m(0x03, 0x00);
  struct Case {
    std::vector<unsigned char> text;  // exactly the bytes of the string, terminator included
    Seq body;
    unsigned source;  // character source left in 0xCC bits 7:6
  };
  const Case cases[] = {
      // 0xB0 0xA1 is code 0x8000 + 15 x 94 = 0x8582
      {{0x41, 0xB0, 0xA1, 0x42, 0}, Seq().then(single(0x41)).then(pair(0x85, 0x82)).then(single(0x42)), 0x00},
      // a trail byte below 0xA1 wraps: 0x8582 - 0x60, and the ASCII byte is consumed
      {{0xB0, 0x41, 0}, pair(0x85, 0x22), 0x80},
      {{0xA1, 0xA1, 0xA1, 0xFE, 0xFE, 0xFE, 0}, Seq().then(pair(0x80, 0x00)).then(pair(0x80, 0x5D)).then(pair(0xA2, 0x83)), 0x80},
      // a lead byte right before the terminator is dropped, nothing after it is read
      {{0x41, 0xB0, 0}, single(0x41), 0x00},
      {{0xFF, 0}, Seq(), 0x80},
      {{0}, Seq(), 0x80},
  };
  for (const Case& c : cases) {
    fresh();
    // A heap copy of exactly this size: a read past the terminator is an
    // out-of-bounds read under the address sanitizer.
    std::vector<unsigned char> s(c.text);
    s.shrink_to_fit();
    QX560_Print_Outside_Font_String(10, 20, 0x1001F, 0xFFE0, s.data());
    EXPECT_EQ(cycles(), Seq().then(head).then(c.body).then(tail).v) << c.text.size();
    EXPECT_EQ(ctl.reg[0xCC] & 0xC0, c.source);
  }
}

TEST_F(LibTextTest, InternalFontSetUpActsOnlyOnTheValuesItLists) {
  struct Case {
    u8 size, xn, yn, key, align;
    Seq expected;
  };
  const Case cases[] = {
      {24, 2, 2, 1, 1, Seq().m(0xCC, 0x10).m(0xCD, 0x04).m(0xCD, 0x05).m(0xCD, 0x45).m(0xCD, 0xC5)},  // caption
      {24, 1, 1, 0, 1, Seq().m(0xCC, 0x10).m(0xCD, 0x00).m(0xCD, 0x00).m(0xCD, 0x00).m(0xCD, 0x80)},  // button
      {16, 3, 4, 0, 0, Seq().m(0xCC, 0x00).m(0xCD, 0x08).m(0xCD, 0x0B).m(0xCD, 0x0B).m(0xCD, 0x0B)},
      {32, 4, 3, 1, 0, Seq().m(0xCC, 0x20).m(0xCD, 0x0C).m(0xCD, 0x0E).m(0xCD, 0x4E).m(0xCD, 0x4E)},
      {20, 0, 5, 2, 2, Seq()},
      {8, 5, 0, 1, 3, Seq().m(0xCD, 0x40)},
  };
  for (const Case& c : cases) {
    fresh();
    QX560_Select_Internal_Font_Init(c.size, c.xn, c.yn, c.key, c.align);
    EXPECT_EQ(cycles(), c.expected.v) << int(c.size) << " " << int(c.xn) << " " << int(c.yn);
  }
}

TEST_F(LibTextTest, TextCursorSetUp) {
  QX560_Text_cursor_Init(1, 0x1234, 300, 16);
  EXPECT_EQ(cycles(), Seq().m(0x3C, 0x01).w(0x3D, 0x34).w(0x3E, 0x2C).w(0x3F, 0x10).m(0x3C, 0x03).v);
  fresh();
  ctl.reg[0x3C] = 0x01;
  QX560_Text_cursor_Init(2, 30, 8, 2);  // blinking left as it was
  EXPECT_EQ(cycles(), Seq().w(0x3D, 30).w(0x3E, 8).w(0x3F, 2).m(0x3C, 0x03).v);
  QX560_Disable_Text_Cursor();
  EXPECT_EQ(ctl.reg[0x3C], 0x01);
  QX560_Enable_Text_Cursor();
  EXPECT_EQ(ctl.reg[0x3C], 0x03);
}

TEST_F(LibTextTest, GraphicCursorLoadsItsShapeIntoCursorMemory) {
  unsigned char shape[256];
  for (int i = 0; i < 256; i++) shape[i] = static_cast<unsigned char>(255 - i);
  QX560_Graphic_cursor_Init(2, 0x12, 0x34, 100, 200, shape);
  Seq e = Seq().m(0x03, 0x02).m(0x03, 0x02).m(0x3C, 0x04).c(0x04);
  for (int i = 0; i < 256; i++) e.d(255 - i);  // no FIFO wait
  e.m(0x03, 0x00).w(0x44, 0x12).w(0x45, 0x34).xy(0x40, 100, 200).m(0x3C, 0x14);
  EXPECT_EQ(cycles(), e.v);

  fresh();
  ctl.reg[0x3C] = 0x0C;  // cursor 4 selected before
  QX560_Graphic_cursor_Init(0, 1, 2, 3, 4, shape);
  const std::vector<std::string> c = cycles();
  EXPECT_EQ(std::vector<std::string>(c.begin(), c.begin() + 7), Seq().m(0x03, 0x02).m(0x03, 0x02).c(0x04).v);
  EXPECT_EQ(ctl.reg[0x3C], 0x1C);  // shown, still cursor 4
}

TEST_F(LibTextTest, GraphicCursorMoveThenSelect) {
  QX560_Set_Graphic_cursor_Pos(3, 5, 6);
  EXPECT_EQ(cycles(), Seq().xy(0x40, 5, 6).m(0x3C, 0x08).v);
  fresh();
  QX560_Set_Graphic_cursor_Pos(9, 5, 6);
  EXPECT_EQ(cycles(), Seq().xy(0x40, 5, 6).v);
  QX560_Enable_Graphic_Cursor();
  EXPECT_EQ(ctl.reg[0x3C], 0x10);
  QX560_Disable_Graphic_Cursor();
  EXPECT_EQ(ctl.reg[0x3C], 0x00);
}
