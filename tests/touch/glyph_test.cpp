// Bitmap glyphs and numbers, pixel by pixel as the touch code draws them.
#include <map>
#include <string>

#include "font.h"
#include "touch_fixture.h"

namespace {

const unsigned char* glyph(char ch, int size) {
  const int g = ch - ' ';
  if (size == 12) return asc2_1206[g];
  if (size == 16) return asc2_1608[g];
  return asc2_2412[g];
}

// The pixels of a whole cell at (x, y) read straight from the table layout:
// columns left to right, bytes top down, most significant bit on top.
std::map<std::pair<int, int>, unsigned> cell(int x, int y, char ch, int size, bool opaque) {
  std::map<std::pair<int, int>, unsigned> px;
  const int per_col = (size + 7) / 8;
  const unsigned char* g = glyph(ch, size);
  for (int col = 0; col < size / 2; ++col) {
    for (int row = 0; row < size; ++row) {
      const bool ink = (g[col * per_col + row / 8] >> (7 - row % 8)) & 1;
      if (ink || opaque) px[{x + col, y + row}] = ink ? 0xF800u : 0xFFFFu;
    }
  }
  return px;
}

std::map<std::pair<int, int>, unsigned> cells(int x, int y, const std::string& s, int size) {
  std::map<std::pair<int, int>, unsigned> px;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = cell(x + static_cast<int>(i) * size / 2, y, s[i], size, true);
    px.insert(c.begin(), c.end());
  }
  return px;
}

}  // namespace

TEST(GlyphTables, HoldBlankSpaceAndInkForEveryOtherCharacter) {
  for (int size : {12, 16, 24}) {
    const int csize = ((size + 7) / 8) * (size / 2);
    for (char ch = ' '; ch <= '~'; ++ch) {
      int ink = 0;
      for (int i = 0; i < csize; ++i) ink += glyph(ch, size)[i] != 0;
      if (ch == ' ')
        EXPECT_EQ(ink, 0) << size;
      else
        EXPECT_GT(ink, 0) << size << " '" << ch << "'";
    }
    // Nothing below the last row of a 12-pixel column.
    if (size == 12) {
      for (char ch = ' '; ch <= '~'; ++ch) {
        for (int col = 0; col < 6; ++col) EXPECT_EQ(asc2_1206[ch - ' '][col * 2 + 1] & 0x0F, 0) << ch;
      }
    }
  }
}

TEST_F(TouchTest, ShowCharPaintsTheWholeCellOpaqueAndOnlyInkTransparent) {
  for (int size : {12, 16, 24}) {
    screen.clear();
    LCD_ShowChar(100, 50, 'A', static_cast<u8>(size), 0);
    EXPECT_EQ(screen.pixels(), cell(100, 50, 'A', size, true)) << size;
    EXPECT_EQ(screen.pixel_ops(), static_cast<size_t>(size * size / 2)) << "one line command a pixel";
    screen.clear();
    LCD_ShowChar(100, 50, '8', static_cast<u8>(size), 1);
    EXPECT_EQ(screen.pixels(), cell(100, 50, '8', size, false)) << size;
  }
  EXPECT_EQ(screen.shapes().size(), 0u);
}

TEST_F(TouchTest, ShowCharDrawsNothingForOtherSizesOrCharactersOutsideTheTable) {
  const struct {
    u8 ch, size;
  } cases[] = {{'5', 0}, {'5', 8}, {'5', 20}, {'5', 32}, {0x7F, 16}, {0x1F, 16}, {0x00, 12}, {0xFF, 24}};
  for (const auto& c : cases) {
    LCD_ShowChar(10, 10, c.ch, c.size, 0);
    EXPECT_TRUE(screen.ops.empty()) << int(c.ch) << " size " << int(c.size);
  }
  LCD_ShowNum(10, 10, 1234, 4, 20);
  EXPECT_TRUE(screen.ops.empty());
}

TEST_F(TouchTest, ShowCharStopsAtTheScreenEdges) {
  // A glyph on the last rows stops at the first pixel it draws on the last row.
  LCD_ShowChar(100, 584, 'W', 16, 0);
  auto px = screen.pixels();
  EXPECT_EQ(px.size(), 16u);
  for (int row = 0; row < 16; ++row) EXPECT_EQ(px.count({100, 584 + row}), 1u) << row;
  // A glyph starting 8 rows up draws 8 rows of its first column only.
  screen.clear();
  LCD_ShowChar(200, 592, 'W', 16, 0);
  EXPECT_EQ(screen.pixel_ops(), 8u);
  // Across the right edge: the columns up to the last screen column.
  screen.clear();
  LCD_ShowChar(1020, 10, 'W', 16, 0);
  px = screen.pixels();
  auto full = cell(1020, 10, 'W', 16, true);
  for (auto it = full.begin(); it != full.end();) it = it->first.first >= 1024 ? full.erase(it) : std::next(it);
  EXPECT_EQ(px, full);
}

TEST_F(TouchTest, ShowNumBlanksLeadingZerosAndKeepsTheLowDigits) {
  const struct {
    u32 num;
    u8 len;
    const char* shown;
  } cases[] = {
      {0, 4, "   0"},    {1205, 4, "1205"},      {12345, 4, "2345"}, {7, 3, "  7"},
      {1005, 4, "1005"}, {94, 3, " 94"},         {0, 1, "0"},        {4294967295u, 10, "4294967295"},
      // More positions than a 32-bit number has digits: the extra ones are blanks.
      {4294967295u, 12, "  4294967295"}, {5, 14, "             5"},
  };
  for (const auto& c : cases) {
    screen.clear();
    LCD_ShowNum(64, 100, c.num, c.len, 16);
    EXPECT_EQ(screen.pixels(), cells(64, 100, c.shown, 16)) << c.num << " len " << int(c.len);
  }
  screen.clear();
  LCD_ShowNum(64, 100, 123, 0, 16);
  EXPECT_TRUE(screen.ops.empty());
  // Positions advance by the glyph width of each size.
  screen.clear();
  LCD_ShowNum(0, 0, 42, 2, 24);
  EXPECT_EQ(screen.pixels(), cells(0, 0, "42", 24));
}

TEST(LcdPow, RepeatsTheMultiplicationModulo2To32) {
  EXPECT_EQ(LCD_Pow(10, 0), 1u);
  EXPECT_EQ(LCD_Pow(10, 3), 1000u);
  EXPECT_EQ(LCD_Pow(10, 9), 1000000000u);
  EXPECT_EQ(LCD_Pow(10, 10), 1410065408u);  // 10^10 mod 2^32
  EXPECT_EQ(LCD_Pow(0, 0), 1u);
}
