// Text and colour registers (0xCC-0xD7, 0xDB-0xDE) and the memory-port streams.
#include "setter_fixture.h"

using TextTest = SetterTest;

TEST_F(TextTest, FieldSettersWriteTheirFieldAndKeepTheOtherBits) {
  // FIELD derives the clear mask from the field bits that the value leaves at 0.
  // Font_Select_12x24_24x24, with mask 0x30 and value 0x10, becomes clear 0x20, set 0x10, so 0xA5
  // turns into 0x95. Each multi-bit field has to be replaced whole, since a leftover bit from an
  // earlier choice would select something else.
  check_rmw({
      FIELD(Font_Select_UserDefine_Mode, 0xCC, 0xC0, 0x80),
      FIELD(CGROM_Select_Internal_CGROM, 0xCC, 0xC0, 0x00),
      FIELD(CGROM_Select_Genitop_FontROM, 0xCC, 0xC0, 0x40),
      FIELD(Font_Select_8x16_16x16, 0xCC, 0x30, 0x00),
      FIELD(Font_Select_12x24_24x24, 0xCC, 0x30, 0x10),
      FIELD(Font_Select_16x32_32x32, 0xCC, 0x30, 0x20),
      FIELD(Internal_CGROM_Select_ISOIEC8859_1, 0xCC, 0x03, 0x00),
      FIELD(Internal_CGROM_Select_ISOIEC8859_2, 0xCC, 0x03, 0x01),
      FIELD(Internal_CGROM_Select_ISOIEC8859_3, 0xCC, 0x03, 0x02),
      FIELD(Internal_CGROM_Select_ISOIEC8859_4, 0xCC, 0x03, 0x03),
      FIELD(Enable_Font_Alignment, 0xCD, 0x80, 0x80),
      FIELD(Disable_Font_Alignment, 0xCD, 0x80, 0x00),
      FIELD(Font_Background_select_Transparency, 0xCD, 0x40, 0x40),
      FIELD(Font_Background_select_Color, 0xCD, 0x40, 0x00),
      FIELD(Font_90_degree, 0xCD, 0x10, 0x10),
      FIELD(Font_0_degree, 0xCD, 0x10, 0x00),
      FIELD(Font_Width_X1, 0xCD, 0x0C, 0x00),
      FIELD(Font_Width_X2, 0xCD, 0x0C, 0x04),
      FIELD(Font_Width_X3, 0xCD, 0x0C, 0x08),
      FIELD(Font_Width_X4, 0xCD, 0x0C, 0x0C),
      FIELD(Font_Height_X1, 0xCD, 0x03, 0x00),
      FIELD(Font_Height_X2, 0xCD, 0x03, 0x01),
      FIELD(Font_Height_X3, 0xCD, 0x03, 0x02),
      FIELD(Font_Height_X4, 0xCD, 0x03, 0x03),
      FIELD(GTFont_Select_GT21L16TW_GT21H16T1W, 0xCE, 0xE0, 0x00),
      FIELD(GTFont_Select_GT23L16U2W, 0xCE, 0xE0, 0x20),
      FIELD(GTFont_Select_GT23L24T3Y_GT23H24T3Y, 0xCE, 0xE0, 0x40),
      FIELD(GTFont_Select_GT23L24M1Z, 0xCE, 0xE0, 0x60),
      FIELD(GTFont_Select_GT23L32S4W_GT23H32S4W, 0xCE, 0xE0, 0x80),
      FIELD(GTFont_Select_GT20L24F6Y, 0xCE, 0xE0, 0xA0),
      FIELD(GTFont_Select_GT21L24S1W, 0xCE, 0xE0, 0xC0),
      FIELD(GTFont_Select_GT22L16A1Y, 0xCE, 0xE0, 0xE0),
  });
}

TEST_F(TextTest, WorkedValues) {
  // The CGRAM address spans four registers, low byte first: 300 is 0x0000012C and goes out as 2C,
  // 01, 00, 00. The upper bytes are written even when zero, so no part of an older address
  // survives.
  check_cases({
      {"12x24 after 16x32 gives size 01",
       [] {
         Font_Select_16x32_32x32();
         // The first call leaves size bits 5:4 at 10; this one must clear bit 5 as well as set bit
         // 4, or the field would read 11.
         Font_Select_12x24_24x24();
       },
       {{0xCC, 0x00}}, nullptr, {{0xCC, 0x10}}},
      {"ISO 8859-4 keeps bits 7:2", Internal_CGROM_Select_ISOIEC8859_4, {{0xCC, 0xB4}}, "CCC R DB7"},
      {"font ROM decoder", [] { Set_GTFont_Decoder(0x1F); }, {}, "CCF D1F"},
      {"line distance", [] { Font_Line_Distance(0x08); }, {}, "CD0 D08"},
      {"character spacing", [] { Set_Font_to_Font_Width(0xFE); }, {}, "CD1 DFE"},
      {"CGRAM address 300", [] { CGRAM_Start_address(300); }, {}, "CDB D2C CDC D01 CDD D00 CDE D00"},
      {"CGRAM address", [] { CGRAM_Start_address(0x01020304u); }, {}, "CDB D04 CDC D03 CDD D02 CDE D01"},
  });
}

// Foreground and background colours in their four forms, red register first.
TEST_F(TextTest, ColourForms) {
  // The packed forms are shifted, not masked, so bits of neighbouring channels show up below each
  // channel's own. For 65k the three bytes are the colour shifted right by 8, right by 3 and left
  // by 3: 0x07E0 gives 07, FC, 00. For 256 colours they are the value itself, then shifted left by
  // 3 and by 6: 0x92 gives 92, 90, 80.
  check_cases({
      {"fg RGB", [] { Foreground_RGB(0x12, 0x34, 0x56); }, {}, "CD2 D12 CD3 D34 CD4 D56"},
      {"fg 65k red", [] { Foreground_color_65k(0xF800); }, {}, "CD2 DF8 CD3 D00 CD4 D00"},
      {"fg 65k green", [] { Foreground_color_65k(0x07E0); }, {}, "CD2 D07 CD3 DFC CD4 D00"},
      {"fg 65k blue", [] { Foreground_color_65k(0x001F); }, {}, "CD2 D00 CD3 D03 CD4 DF8"},
      {"fg 65k white", [] { Foreground_color_65k(0xFFFF); }, {}, "CD2 DFF CD3 DFF CD4 DF8"},
      {"fg 65k grey", [] { Foreground_color_65k(0x8410); }, {}, "CD2 D84 CD3 D82 CD4 D80"},
      {"fg 256 red", [] { Foreground_color_256(0xE0); }, {}, "CD2 DE0 CD3 D00 CD4 D00"},
      {"fg 256 green", [] { Foreground_color_256(0x1C); }, {}, "CD2 D1C CD3 DE0 CD4 D00"},
      {"fg 256 blue", [] { Foreground_color_256(0x03); }, {}, "CD2 D03 CD3 D18 CD4 DC0"},
      {"fg 256 white", [] { Foreground_color_256(0xFF); }, {}, "CD2 DFF CD3 DF8 CD4 DC0"},
      {"fg 16M red", [] { Foreground_color_16M(0x00FF0000u); }, {}, "CD2 DFF CD3 D00 CD4 D00"},
      {"fg 16M white", [] { Foreground_color_16M(0x00FFFFFFu); }, {}, "CD2 DFF CD3 DFF CD4 DFF"},
      {"fg 16M ignores bits 31:24", [] { Foreground_color_16M(0xFF123456u); }, {}, "CD2 D12 CD3 D34 CD4 D56"},
      {"bg RGB", [] { Background_RGB(0xAA, 0xBB, 0xCC); }, {}, "CD5 DAA CD6 DBB CD7 DCC"},
      {"bg 256", [] { Background_color_256(0x92); }, {}, "CD5 D92 CD6 D90 CD7 D80"},
      {"bg 65k", [] { Background_color_65k(0x07FF); }, {}, "CD5 D07 CD6 DFF CD7 DF8"},
      {"bg 16M", [] { Background_color_16M(0x5A808080u); }, {}, "CD5 D80 CD6 D80 CD7 D80"},
  });
}

TEST_F(TextTest, ShowStringWritesEachByteInTextModeThenWaitsAndReturnsToGraphicMode) {
  // The S after each byte is the FIFO wait and the last S is the engine wait, which comes before
  // bit 2 of 0x03 is cleared again. An empty string therefore still has one S. Other bits of 0x03
  // survive, as 0x02 becomes 0x06 and returns to 0x02. The 0x80 row fails if a signed char is
  // sign-extended, since the data word would then be 0xFF80.
  check_cases({
      {"two characters", [] { Show_String("AB"); }, {{0x03, 0x00}}, "C03 R D04 C04 D41 S D42 S S C03 R D00",
       {{0x03, 0x00}}},
      {"an empty string", [] { Show_String(""); }, {{0x03, 0x00}}, "C03 R D04 C04 S C03 R D00"},
      {"bytes from 0x80 up go out unchanged", [] { Show_String("\x80\xFF"); }, {{0x03, 0x02}},
       "C03 R D06 C04 D80 S DFF S S C03 R D02"},
      {"graphic mode afterwards whatever mode it found", [] { Show_String("x"); }, {{0x03, 0x04}},
       "C03 R D04 C04 D78 S S C03 R D00", {{0x03, 0x00}}},
  });
}

TEST_F(TextTest, ShowStringWaitsAfterEachByteWhileTheFifoIsFullAndForTheEngineAtTheEnd) {
  fresh_controller();
  ctl.status_seq = {0x80, 0x80, 0x50, 0x50, 0x08, 0x08};  // FIFO full after the first byte, engine busy at the end
  Show_String("ab");
  // After 0x61 the wait reads 0x80, 0x80 and 0x50, three S. After 0x62 one read of 0x50 satisfies
  // the FIFO wait, then the engine wait reads 0x08 twice and the default 0x50 once the queue is
  // empty, making four.
  EXPECT_EQ(cycles(), seq("C03 R D04 C04 D61 S S S D62 S S S S C03 R D00"));
  EXPECT_EQ(ctl.port_words, (std::vector<uint16_t>{0x61, 0x62}));
}

// Each element goes out whole as one 16-bit data write, followed by a FIFO wait.
TEST_F(TextTest, ShowPictureWritesWholeWordsToTheMemoryPort) {
  static const u16 pic[] = {0x1234, 0xABCD, 0x00FF, 0xF800};
  fresh_controller();
  // The count is in 16-bit elements, and the array holds one more than asked for, so reading past
  // the count would send 0xF800. 0x04 is the only register selected: mode and position must be set
  // before the call.
  Show_picture(3, pic);
  EXPECT_EQ(ctl.port_words, (std::vector<uint16_t>{0x1234, 0xABCD, 0x00FF}));
  EXPECT_EQ(cycles(), seq("C04 D1234 S DABCD S DFF S"));

  fresh_controller();
  ctl.status_seq = {0x80, 0x80};
  Show_picture(1, pic + 3);
  // Two full reads from the queue and then the default status give three S for one word.
  EXPECT_EQ(cycles(), seq("C04 DF800 S S S"));

  fresh_controller();
  Show_picture(0, pic);
  // A zero count still selects the memory port, but writes no data and reads no status.
  EXPECT_EQ(cycles(), seq("C04"));
}
