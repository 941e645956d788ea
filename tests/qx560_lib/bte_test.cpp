// Block transfer operations: the register loads of each, in order, the
// start, the word stream of the microcontroller-fed ones and the final waits.
#include <functional>

#include "lib_fixture.h"
#include "qx560_lib.h"

class LibBteTest : public LibTest {};

// Image set-ups: colour depth (0x92 after the read-modify-write), start
// address, image width, window corner.
static Seq s0(unsigned depth92, unsigned long addr, unsigned w, unsigned x, unsigned y) {
  // depth92 is the whole value of register 0x92, not just this source's bits. The images are set
  // one after another, so a 16 bpp copy of two sources passes 0x20 here, 0x24 to s1 and 0x25 to
  // dst.
  return Seq().m(0x92, depth92).w32(0x93, addr).w16(0x97, w).xy(0x99, x, y);
}
static Seq s1(unsigned depth92, unsigned long addr, unsigned w, unsigned x, unsigned y) {
  return Seq().m(0x92, depth92).w32(0x9D, addr).w16(0xA1, w).xy(0xA3, x, y);
}
static Seq dst(unsigned depth92, unsigned long addr, unsigned w, unsigned x, unsigned y) {
  return Seq().m(0x92, depth92).w32(0xA7, addr).w16(0xAB, w).xy(0xAD, x, y);
}
// Kept apart from dst because the window does not always follow it directly: the solid fill loads
// it before register 0x91, the memory copy after.
static Seq window(unsigned w, unsigned h) { return Seq().xy(0xB1, w, h); }
// 0x10 is the full value expected in register 0x90, so this fits only operations whose other bits
// there are 0. The 16x16 pattern fill has bit 0 set and spells out 0x11 instead.
static Seq start() { return Seq().m(0x90, 0x10).s(); }  // BTE_Enable, then the busy wait
// The host-fed stream: port selected once, a FIFO poll before each word,
// then the FIFO-empty and busy waits.
static Seq stream(const std::vector<unsigned>& words) {
  Seq q;
  q.c(0x04);
  for (unsigned w : words) q.s().d(w);
  // On an idle controller each wait ends after one poll, hence one status read for each.
  return q.s().s();
}

// Nine words are just enough for the largest stream below, 48 x 3 pixels at one bit each: 48 / 16
// = 3 words a row, 3 rows. A bigger case needs a longer array.
static const unsigned short kWords[9] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x1111, 0x2222, 0x3333, 0x4444, 0x5555};

TEST_F(LibBteTest, EachOperationLoadsItsRegistersInOrder) {
  struct Case {
    const char* name;
    // Called only in the loop, after fresh(), so building the table causes no bus cycles.
    std::function<void()> run;
    Seq expected;
  };
  // Where register 0x91 appears twice, the call changes it in two steps: the upper four bits
  // first, then the operation code in the lower four, as in 0xC0 then 0xC2. Some arguments carry
  // bits above the part used, such as 0x1C as ROP or 0x1F800 as key, to show that these are
  // dropped.
  const Case cases[] = {
      {"solid fill", [] { BTE_Solid_Fill(0, 1024, 0, 0, 0x001F, 1024, 600); },
       Seq().then(dst(0x01, 0, 1024, 0, 0)).then(window(1024, 600)).fg(0x001F).m(0x91, 0x0C).then(start())},
      {"memory copy",
       [] { QX560_BTE_Memory_Copy(0x1000, 1024, 1, 2, 0x2000, 800, 3, 4, 0x3000, 640, 5, 6, 0x1C, 48, 3); },
       Seq()
           .then(s0(0x20, 0x1000, 1024, 1, 2))
           .then(s1(0x24, 0x2000, 800, 3, 4))
           .then(dst(0x25, 0x3000, 640, 5, 6))
           .m(0x91, 0xC0)  // ROP: low four bits of 0x1C
           .m(0x91, 0xC2)
           .then(window(48, 3))
           .then(start())},
      {"copy with chroma key",
       [] { QX560_BTE_Memory_Copy_Chroma_key(0x1000, 1024, 1, 2, 0x3000, 640, 5, 6, 0x1F800, 48, 3); },
       Seq()
           .bg(0xF800)  // the key: low 16 bits of the argument
           .then(s0(0x20, 0x1000, 1024, 1, 2))
           .then(dst(0x21, 0x3000, 640, 5, 6))
           .m(0x91, 0x05)
           .then(window(48, 3))
           .then(start())},
      {"pattern fill 16x16",
       [] { QX560_BTE_Pattern_Fill(1, 0x1000, 16, 0, 0, 0x3000, 640, 5, 6, 0x0C, 48, 3); },
       Seq()
           .m(0x90, 0x01)
           .then(s0(0x20, 0x1000, 16, 0, 0))
           .then(dst(0x21, 0x3000, 640, 5, 6))
           .m(0x91, 0xC0)
           .m(0x91, 0xC6)
           .then(window(48, 3))
           .m(0x90, 0x11)
           .s()},
      {"pattern fill with chroma key 8x8",
       [] { QX560_BTE_Pattern_Fill_With_Chroma_key(0, 0x1000, 8, 0, 0, 0x3000, 640, 5, 6, 0x0C, 0x07E0, 48, 3); },
       Seq()
           .bg(0x07E0)
           .m(0x90, 0x00)
           .then(s0(0x20, 0x1000, 8, 0, 0))
           .then(dst(0x21, 0x3000, 640, 5, 6))
           .m(0x91, 0xC0)
           .m(0x91, 0xC7)
           .then(window(48, 3))
           .then(start())},
      {"memory colour expansion",
       [] { QX560_BTE_Memory_Copy_ColorExpansion_8(0x1000, 8, 0x3000, 640, 5, 6, 48, 3, 0x1E3, 0x1C); },
       Seq()
           .w(0xD2, 0xE3).w(0xD3, 0x18).w(0xD4, 0xC0)  // RGB332 0xE3: the low 8 bits of 0x1E3
           .w(0xD5, 0x1C).w(0xD6, 0xE0).w(0xD7, 0x00)
           .m(0x91, 0x70)
           .then(s0(0x00, 0x1000, 640, 8, 0))  // 8 bpp, the destination's width, row 0
           .then(dst(0x01, 0x3000, 640, 5, 6))
           .m(0x91, 0x7E)
           .then(window(48, 3))
           .then(start())},
      {"memory colour expansion with chroma key",
       [] { QX560_BTE_Memory_Copy_ColorExpansion_Chroma_key_8(0x1000, 8, 0x3000, 640, 5, 6, 48, 3, 0xE0); },
       Seq()
           .w(0xD2, 0xE0).w(0xD3, 0x00).w(0xD4, 0x00)
           .m(0x91, 0x70)
           .then(s0(0x00, 0x1000, 640, 8, 0))
           .then(dst(0x01, 0x3000, 640, 5, 6))
           .m(0x91, 0x7F)
           .then(window(48, 3))
           .then(start())},
      {"host write with ROP",
       [] { QX560_BTE_MCU_Write_MCU_16bit(0x2000, 800, 3, 4, 0x3000, 640, 5, 6, 0x0C, 2, 2, kWords); },
       Seq()
           .then(s1(0x04, 0x2000, 800, 3, 4))
           .then(dst(0x05, 0x3000, 640, 5, 6))
           .then(window(2, 2))
           .m(0x91, 0xC0)
           .m(0x91, 0xC0)
           .m(0x90, 0x10)
           .m(0x92, 0x25)  // the words written are S0 at 16 bpp
           .then(stream({0xF800, 0x07E0, 0x001F, 0xFFFF}))},
      {"host write with chroma key",
       [] { QX560_BTE_MCU_Write_Chroma_key_MCU_16bit(0x3000, 640, 5, 6, 0xF800, 3, 1, kWords); },
       Seq()
           .bg(0xF800)
           .then(dst(0x01, 0x3000, 640, 5, 6))
           .then(window(3, 1))
           .m(0x91, 0x04)
           .m(0x90, 0x10)
           .m(0x92, 0x21)
           .then(stream({0xF800, 0x07E0, 0x001F}))},
      {"host colour expansion: 48 x 3 is 3 words a row",
       [] { QX560_BTE_MCU_Write_ColorExpansion_MCU_16bit(0x3000, 640, 5, 6, 48, 3, 0xF800, 0x001F, kWords); },
       Seq()
           .m(0x02, 0x40)  // 16 bpp on the 16-bit bus
           .fg(0xF800)
           .bg(0x001F)
           .m(0x91, 0xF0)
           .then(dst(0x01, 0x3000, 640, 5, 6))
           .then(window(48, 3))
           .m(0x91, 0xF8)
           .m(0x90, 0x10)
           .then(stream({0xF800, 0x07E0, 0x001F, 0xFFFF, 0x1111, 0x2222, 0x3333, 0x4444, 0x5555}))},
      {"host colour expansion with chroma key: 40 wide sends 2 words a row",
       [] { QX560_BTE_MCU_Write_ColorExpansion_Chroma_key_MCU_16bit(0x3000, 640, 5, 6, 40, 2, 0x7FFFF, kWords); },
       Seq()
           .m(0x02, 0x40)
           .fg(0xFFFF)
           .m(0x91, 0xF0)
           .then(dst(0x01, 0x3000, 640, 5, 6))
           .then(window(40, 2))
           .m(0x91, 0xF9)
           .m(0x90, 0x10)
           .then(stream({0xF800, 0x07E0, 0x001F, 0xFFFF}))},
      {"alpha blending",
       [] { BTE_Alpha_Blending(0x1000, 1024, 1, 2, 0x2000, 800, 3, 4, 0x3000, 640, 5, 6, 48, 3, 0x80); },
       Seq()
           .then(s0(0x20, 0x1000, 1024, 1, 2))
           .then(s1(0x24, 0x2000, 800, 3, 4))
           .then(dst(0x25, 0x3000, 640, 5, 6))
           .then(window(48, 3))
           .m(0x91, 0x0A)
           .w(0xB5, 0x80)
           .then(start())},
      {"alpha from source 1",
       [] { BTE_PNG(0x1000, 1024, 1, 2, 0x2000, 800, 3, 4, 0x3000, 640, 5, 6, 48, 3); },
       Seq()
           .then(s0(0x20, 0x1000, 1024, 1, 2))
           .then(s1(0x34, 0x2000, 800, 3, 4))  // 16 bpp with alpha
           .then(dst(0x35, 0x3000, 640, 5, 6))
           .then(window(48, 3))
           .m(0x91, 0x0A)
           .then(start())},
  };
  for (const Case& c : cases) {
    // Read-modify-write keeps the other bits of a register, so each case must start afresh. The
    // solid fill leaves 0x01 in 0x92, and the memory copy after it would then write 0x21 where
    // 0x20 is expected.
    fresh();
    c.run();
    EXPECT_EQ(cycles(), c.expected.v) << c.name;
  }
}

// Bit 0 is preset to 1, so a call that took every format but 1 as 8x8 would fail both checks: a
// cycle on register 0x90 would come first, and the bit would be cleared.
TEST_F(LibBteTest, PatternFormatOtherThanZeroOrOneIsLeftAsItWas) {
  ctl.reg[0x90] = 0x01;
  QX560_BTE_Pattern_Fill(2, 0x1000, 16, 0, 0, 0x3000, 640, 5, 6, 0x0C, 48, 3);
  const std::vector<std::string> c = cycles();
  EXPECT_EQ(std::vector<std::string>(c.begin(), c.begin() + 3), (std::vector<std::string>{"C92", "R", "D20"}));
  EXPECT_EQ(ctl.reg[0x90] & 0x01, 0x01);
}

TEST_F(LibBteTest, HostStreamWaitsForRoomBeforeEachWordAndForTheEngineAtTheEnd) {
  // Bit 7 set holds a word back: 0xD0, 0xD0, 0x50 lead to the first word and 0x90, 0x50 to the
  // second. Bit 6 clear in 0x18 holds the empty wait until 0x58, and bit 3 in the last 0x58 holds
  // the busy wait. The ninth poll finds the queue used up and reads the idle default.
  ctl.status_seq = {0xD0, 0xD0, 0x50, 0x90, 0x50, 0x18, 0x58, 0x58};
  QX560_BTE_MCU_Write_Chroma_key_MCU_16bit(0, 1024, 0, 0, 0, 2, 1, kWords);
  const std::vector<std::string> c = cycles();
  // Two polls find the FIFO full before the first word, one before the
  // second; then the FIFO drains after one poll and the engine after one.
  EXPECT_EQ(std::vector<std::string>(c.end() - 12, c.end()),
            (std::vector<std::string>{"C04", "S", "S", "S", "DF800", "S", "S", "D7E0", "S", "S", "S", "S"}));
}
