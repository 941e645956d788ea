// Image writes from microcontroller memory: head, stream and FIFO waits.
#include <algorithm>
#include <functional>

#include "lib_fixture.h"
#include "qx560_lib.h"

// Checks the image writers by their full bus cycles. head() gives the opening of the writers that
// set an active window, and poll_before() the body where a status poll precedes each unit. Writers
// with another polling rhythm get their expected stream from a loop or a written-out sequence in
// the test. The controller is idle unless a test queues status answers, so a wait shows as a
// single S.
class LibImageTest : public LibTest {};

// Graphic mode, active window, write position, port selected.
static Seq head(unsigned x, unsigned y, unsigned w, unsigned h) {
  return Seq().m(0x03, 0x00).xy(0x56, x, y).xy(0x5A, w, h).xy(0x5F, x, y).c(0x04);
}
// A poll before each unit, then the FIFO-empty wait.
static Seq poll_before(const std::vector<unsigned>& units) {
  Seq q;
  for (unsigned u : units) q.s().d(u);
  return q.s();
}

static const unsigned char kBytes[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
static const unsigned short kWords[12] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x1111, 0x2222,
                                          0x3333, 0x4444, 0x5555, 0x6666, 0x7777, 0x8888};

TEST_F(LibImageTest, FormatWritersStreamTheirUnitsWithFifoWaits) {
  struct Case {
    const char* name;
    std::function<void()> run;
    Seq expected;
  };
  // Two 24-bit pixels fill three words, so width 5 gives 5 / 2 = 2 groups, or 6 words. The 2 x 2
  // image also sends 6, one group in each row.
  Seq mode1_w5;  // 5 wide: two groups of three words, a poll after each word
  for (unsigned i = 0; i < 6; i++) mode1_w5.d(kWords[i]).s();
  Seq mode1_w2h2;
  for (unsigned i = 0; i < 6; i++) mode1_w2h2.d(kWords[i]).s();
  const Case cases[] = {
      {"8 bpp on 8 bits", [] { MPU8_8bpp_Memory_Write(10, 20, 2, 2, kBytes); },
       head(10, 20, 2, 2).then(poll_before({0x11, 0x22, 0x33, 0x44}))},
      {"16 bpp on 8 bits", [] { MPU8_16bpp_Memory_Write(10, 20, 1, 2, kBytes); },
       head(10, 20, 1, 2).then(poll_before({0x11, 0x22, 0x33, 0x44}))},
      {"24 bpp on 8 bits", [] { MPU8_24bpp_Memory_Write(10, 20, 2, 1, kBytes); },
       head(10, 20, 2, 1).then(poll_before({0x11, 0x22, 0x33, 0x44, 0x55, 0x66}))},
      {"16 bpp on 16 bits", [] { MPU16_16bpp_Memory_Write(1000, 599, 3, 1, kWords); },
       head(1000, 599, 3, 1).then(poll_before({0xF800, 0x07E0, 0x001F}))},
      {"24 bpp mode 1, odd width", [] { MPU16_24bpp_Mode1_Memory_Write(0, 0, 5, 1, kWords); },
       head(0, 0, 5, 1).then(mode1_w5).s()},
      {"24 bpp mode 1, even width", [] { MPU16_24bpp_Mode1_Memory_Write(0, 0, 2, 2, kWords); },
       head(0, 0, 2, 2).then(mode1_w2h2).s()},
      {"24 bpp mode 2", [] { MPU16_24bpp_Mode2_Memory_Write(0, 0, 1, 2, kWords); },
       head(0, 0, 1, 2).then(poll_before({0xF800, 0x07E0, 0x001F, 0xFFFF}))},
      {"empty image", [] { MPU16_16bpp_Memory_Write(5, 6, 0, 3, kWords); }, head(5, 6, 0, 3).s()},
  };
  for (const Case& c : cases) {
    fresh();
    c.run();
    EXPECT_EQ(cycles(), c.expected.v) << c.name;
  }
  // The format writers leave the active window at the image.
  EXPECT_EQ(ctl.reg[0x56], 5);
  EXPECT_EQ(ctl.reg[0x5C], 3);
}

TEST_F(LibImageTest, FifoWaitHoldsTheStreamWhileFull) {
  // Two full answers and then the idle default make three polls before the word.
  ctl.status_seq = {0xD0, 0xD0};
  MPU16_16bpp_Memory_Write(0, 0, 1, 1, kWords);
  EXPECT_EQ(cycles(), head(0, 0, 1, 1).s(3).d(0xF800).s().v);
}

TEST_F(LibImageTest, WindowWriterPollsEveryThirtyTwoPixelsAndRestoresThePanelWindow) {
  // The high byte is the pixel number, 0 to 65, so a skipped or repeated pixel shows. Pixel 33,
  // the first of the second row, is 0x211F.
  std::vector<unsigned char> img(2 * 33 * 2);
  for (size_t i = 0; i < img.size(); i += 2) {
    img[i] = 0x1F;  // low byte first: 0x001F, blue
    img[i + 1] = static_cast<unsigned char>(i / 2);
  }
  MPU_Memory_Write_Window_8bit(100, 50, 33, 2, img.data());
  Seq e = head(100, 50, 33, 2);
  for (unsigned row = 0; row < 2; row++) {
    for (unsigned col = 0; col < 33; col++) {
      // The count restarts with each row: columns 0 and 32 poll, so a 33-wide row has two polls.
      if (col % 32 == 0) e.s();
      e.d((row * 33 + col) << 8 | 0x1F);
    }
  }
  e.s().xy(0x56, 0, 0).xy(0x5A, 1024, 600);
  EXPECT_EQ(cycles(), e.v);

  fresh();
  MPU_Memory_Write_Window_8bit(0, 0, 32, 1, img.data());
  const std::vector<std::string> c = cycles();
  EXPECT_EQ(std::count(c.begin(), c.end(), "S"), 2);  // before column 0, and the empty wait

  fresh();
  // An empty image still runs the closing wait and puts the panel window back.
  MPU_Memory_Write_Window_8bit(7, 8, 0, 0, img.data());
  EXPECT_EQ(cycles(), head(7, 8, 0, 0).s().xy(0x56, 0, 0).xy(0x5A, 1024, 600).v);
}

// x counts in 16 bits, so the pixel after 65535 lands at 0. Setting the position selects other
// registers, so port 0x04 must be selected again before each word. This writer sets no active
// window and polls only once, at the end.
TEST_F(LibImageTest, PixelWriterSetsThePositionForEveryPixelAndWrapsAtSixteenBits) {
  const unsigned char img[4] = {0x1F, 0x00, 0x00, 0xF8};  // blue, red
  MPU_Memory_Write_Pixel_8bit(65535, 7, 2, 1, img);
  EXPECT_EQ(cycles(), Seq()
                          .m(0x03, 0x00)
                          .xy(0x5F, 65535, 7)
                          .c(0x04)
                          .d(0x001F)
                          .xy(0x5F, 0, 7)
                          .c(0x04)
                          .d(0xF800)
                          .s()
                          .v);
}
