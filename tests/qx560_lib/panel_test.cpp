// What the library puts on the panel, through the controller model: the
// controller brought up by QX560_Init, the display switched on and the
// main window, canvas and active window set to the whole panel at address 0,
// as the application does.
#include <algorithm>

#include "board_fixture.h"
#include "hostbus.h"
#include "qx560_lib.h"
#include "vboard/qx560.h"

namespace {

constexpr uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF, kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

class LibPanelTest : public BoardTest {
 protected:
  vb::Qx560 qx;
  void SetUp() override {
    BoardTest::SetUp();
    board.set_uart_timed(false);
    qx.attach(board);
    Parallel_Init();
    QX560_Init();
    Display_ON();
    Select_Main_Window_16bpp();
    Main_Image_Start_Address(0);
    Main_Image_Width(LCD_XSIZE_TFT);
    Main_Window_Start_XY(0, 0);
    Canvas_Image_Start_address(0);
    Canvas_image_width(LCD_XSIZE_TFT);
    Active_Window_XY(0, 0);
    Active_Window_WH(LCD_XSIZE_TFT, LCD_YSIZE_TFT);
    QX560_DrawSquare_Fill(0, 0, LCD_XSIZE_TFT, LCD_YSIZE_TFT, Black);
  }
  // Pixels of `img` of colour `c` inside [x0, x1) x [y0, y1).
  static int count(const vb::RgbImage& img, uint32_t c, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) n += img.get(x, y) == c;
    return n;
  }
  static int count(const vb::RgbImage& img, uint32_t c) { return count(img, c, 0, 0, img.width, img.height); }
};

TEST_F(LibPanelTest, BringUpDescribesThePanel) {
  EXPECT_EQ(qx.panel_width(), 1024);
  EXPECT_EQ(qx.panel_height(), 600);
  EXPECT_TRUE(qx.sdram_ready());
  EXPECT_FALSE(qx.in_reset());
  EXPECT_EQ(board.console_text(), "Status:0x50\r\nR01h:0x0\r\nStatus:0x54\r\nR01h:0x91\r\n");
}

TEST_F(LibPanelTest, FullScreenFillCoversEveryPixel) {
  for (const auto& [colour, rgb] : {std::pair<u32, uint32_t>{Red, kRed}, {Blue, kBlue}, {color16M_white, kWhite}}) {
    QX560_DrawSquare_Fill(0, 0, 1024, 600, colour);
    const vb::RgbImage img = qx.render_panel();
    ASSERT_EQ(img.width, 1024);
    ASSERT_EQ(img.height, 600);
    EXPECT_EQ(count(img, rgb), 1024 * 600) << std::hex << colour;
  }
}

TEST_F(LibPanelTest, FrameLiesOnThePanelEdge) {
  QX560_DrawSquare(0, 0, 1023, 599, White);
  const vb::RgbImage img = qx.render_panel();
  EXPECT_EQ(count(img, kWhite, 0, 0, 1024, 1), 1024);      // top row
  EXPECT_EQ(count(img, kWhite, 0, 599, 1024, 600), 1024);  // bottom row
  EXPECT_EQ(count(img, kWhite, 0, 0, 1, 600), 600);        // left column
  EXPECT_EQ(count(img, kWhite, 1023, 0, 1024, 600), 600);  // right column
  EXPECT_EQ(count(img, kWhite), 2 * 1024 + 2 * 598);       // nothing inside
}

TEST_F(LibPanelTest, CornerCircleTouchesNeitherEdge) {
  QX560_DrawCircle(30, 30, 29, White);
  const vb::RgbImage img = qx.render_panel();
  EXPECT_EQ(count(img, kWhite, 0, 0, 1024, 1), 0);  // row 0
  EXPECT_EQ(count(img, kWhite, 0, 0, 1, 600), 0);   // column 0
  // It reaches row and column 1, and 29 pixels from the centre on each axis.
  for (const auto& [x, y] : {std::pair<int, int>{1, 30}, {30, 1}, {59, 30}, {30, 59}}) EXPECT_EQ(img.get(x, y), kWhite);
  EXPECT_EQ(img.get(30, 30), kBlack);  // an outline
  EXPECT_EQ(count(img, kWhite, 0, 0, 61, 61), count(img, kWhite));
}

TEST_F(LibPanelTest, DoubledCaptionAppearsAtItsPosition) {
  QX560_Select_Internal_Font_Init(24, 2, 2, 1, 1);
  QX560_Print_Internal_Font_String(64, 40, Red, White, "PWM TEST");
  const vb::RgbImage img = qx.render_panel();
  // Eight 12x24 cells doubled: 192 x 48 pixels from (64, 40), on a
  // transparent background.
  const int inside = count(img, kRed, 64, 40, 64 + 8 * 24, 40 + 48);
  EXPECT_GT(inside, 8 * 100);
  EXPECT_EQ(count(img, kRed), inside);
  EXPECT_EQ(count(img, kWhite), 0);
  EXPECT_GT(count(img, kRed, 64, 40, 64 + 24, 40 + 48), 0);                     // "P" in the first cell
  EXPECT_EQ(count(img, kRed, 64 + 3 * 24, 40, 64 + 4 * 24, 40 + 48), 0);        // the space
  EXPECT_GT(count(img, kRed, 64 + 7 * 24, 40, 64 + 8 * 24, 40 + 48), 0);        // the last "T"
  // Doubled: every inked run is an even number of pixels wide and high.
  int odd = 0;
  for (int y = 40; y < 88; y += 2)
    for (int x = 64; x < 256; x += 2) {
      const uint32_t c = img.get(x, y);
      odd += img.get(x + 1, y) != c || img.get(x, y + 1) != c || img.get(x + 1, y + 1) != c;
    }
  EXPECT_EQ(odd, 0);
  // Back in graphic mode: a pixel stream lands as pixels again.
  EXPECT_EQ(qx.reg(0x03) & 0x04, 0);
}

TEST_F(LibPanelTest, BlockCopyMovesABlock) {
  QX560_DrawSquare_Fill(10, 10, 19, 19, Red);
  QX560_DrawSquare_Fill(12, 12, 13, 13, Green);
  QX560_BTE_Memory_Copy(0, 1024, 10, 10, 0, 1024, 200, 100, 0, 1024, 200, 100, 12, 10, 10);
  const vb::RgbImage img = qx.render_panel();
  EXPECT_EQ(count(img, kRed, 200, 100, 210, 110), 96);
  EXPECT_EQ(count(img, kGreen, 202, 102, 204, 104), 4);
  EXPECT_EQ(count(img, kRed, 10, 10, 20, 20), 96);  // the source stays
  EXPECT_EQ(count(img, kRed) + count(img, kGreen), 2 * 100);
  EXPECT_EQ(qx.transfers_done(), 1u);
}

// A host-fed colour expansion 40 pixels wide sends two words (32 pixels) a
// row: the transfer ends after them and leaves the last 8 columns alone.
TEST_F(LibPanelTest, HostColourExpansionOfAnOddWidthEndsAfterTheWordsSent) {
  const unsigned short bits[4] = {0xFFFF, 0x0000, 0xAAAA, 0xAAAA};  // first pixel in the top bit
  QX560_BTE_MCU_Write_ColorExpansion_MCU_16bit(0, 1024, 100, 100, 40, 2, Red, Blue, bits);
  EXPECT_EQ(qx.bte_words_left(), 0u);
  EXPECT_FALSE(qx.busy());
  const vb::RgbImage img = qx.render_panel();
  EXPECT_EQ(count(img, kRed, 100, 100, 116, 101), 16);
  EXPECT_EQ(count(img, kBlue, 116, 100, 132, 101), 16);
  for (int x = 100; x < 132; x++) EXPECT_EQ(img.get(x, 101), (x - 100) % 2 == 0 ? kRed : kBlue) << x;
  EXPECT_EQ(count(img, kBlack, 132, 100, 140, 102), 16);
  EXPECT_EQ(count(img, kBlack), 1024 * 600 - 64);
}

TEST_F(LibPanelTest, PipWindowShowsItsImageAtItsPosition) {
  // A 200 x 100 image after the main frame in SDRAM: green with a blue
  // 10 x 10 block at its top-left corner.
  const u32 pip_addr = 1024u * 600u * 2u;
  BTE_Solid_Fill(pip_addr, 200, 0, 0, Green, 200, 100);
  BTE_Solid_Fill(pip_addr, 200, 0, 0, Blue, 10, 10);
  EXPECT_EQ(count(qx.render_panel(), kBlack), 1024 * 600);  // not shown yet
  QX560_PIP_Init(1, 1, pip_addr, 0, 0, 200, 300, 200, 200, 100);
  const vb::RgbImage img = qx.render_panel();
  EXPECT_EQ(count(img, kBlue, 300, 200, 310, 210), 100);
  EXPECT_EQ(count(img, kGreen, 300, 200, 500, 300), 200 * 100 - 100);
  EXPECT_EQ(count(img, kBlack), 1024 * 600 - 200 * 100);
  // Moved with its image.
  QX560_Set_DisWindowPos(1, 1, 0, 0);
  const vb::RgbImage moved = qx.render_panel();
  EXPECT_EQ(count(moved, kBlue, 0, 0, 10, 10), 100);
  EXPECT_EQ(count(moved, kBlack, 300, 200, 500, 300), 200 * 100);
}

}  // namespace
