// Drawing-engine registers, 0x67-0x73 and 0x76-0x7E.
#include "setter_fixture.h"

using DrawTest = SetterTest;

// One start operation and the byte expected from it. `code` is the full register value, not a bit
// mask, because a start merges nothing from the old content.
struct StartCase {
  const char* name;
  void (*fn)();
  uint8_t reg;
  uint8_t code;
};
// `#fn` turns the function's name into the label that a failing row prints.
#define START(fn, reg, code) StartCase{#fn, fn, reg, code}

static const StartCase kStarts[] = {
    START(Start_Line, 0x67, 0x80),
    START(Start_Triangle, 0x67, 0x82),
    START(Start_Triangle_Fill, 0x67, 0xA2),
    START(Start_Circle_or_Ellipse, 0x76, 0x80),
    START(Start_Circle_or_Ellipse_Fill, 0x76, 0xC0),
    START(Start_Left_Down_Curve, 0x76, 0x90),
    START(Start_Left_Up_Curve, 0x76, 0x91),
    START(Start_Right_Up_Curve, 0x76, 0x92),
    START(Start_Right_Down_Curve, 0x76, 0x93),
    START(Start_Left_Down_Curve_Fill, 0x76, 0xD0),
    START(Start_Left_Up_Curve_Fill, 0x76, 0xD1),
    START(Start_Right_Up_Curve_Fill, 0x76, 0xD2),
    START(Start_Right_Down_Curve_Fill, 0x76, 0xD3),
    START(Start_Square, 0x76, 0xA0),
    START(Start_Square_Fill, 0x76, 0xE0),
    START(Start_Circle_Square, 0x76, 0xB0),
    START(Start_Circle_Square_Fill, 0x76, 0xF0),
};

// A start writes its code whole (no read first), then polls the status until
// the engine is idle: with the engine busy for three polls, four status reads.
TEST_F(DrawTest, StartsWriteTheirCodeWholeAndReturnOnlyWhenTheEngineIsIdle) {
  for (const StartCase& s : kStarts) {
    fresh_controller();
    // A nonzero old value makes a merge visible: none of the bits of 0x5A may turn up in the
    // written code.
    ctl.reg[s.reg] = 0x5A;
    s.fn();
    EXPECT_EQ(cycles(), seq(("C" + hex2(s.reg) + " D" + hex2(s.code) + " S").c_str())) << s.name << " idle";

    fresh_controller();
    // The three queued values all have bit 3 set, and the 0xF7 served once the queue is empty has
    // every bit but that one. So bit 3 alone must decide when the wait ends.
    ctl.status_seq = {0x58, 0x08, 0xFF};
    ctl.status = 0xF7;
    s.fn();
    EXPECT_EQ(cycles(), seq(("C" + hex2(s.reg) + " D" + hex2(s.code) + " S S S S").c_str())) << s.name << " busy";
  }
}

TEST_F(DrawTest, AStartWhoseEngineNeverFinishesGivesUpAtTheBound) {
  fresh_controller();
  board.record_bus(false);
  ctl.status = 0x08;
  Start_Square_Fill();
  // Two cycles are the start's command and data writes; the rest are status reads, one per poll up
  // to the limit. The count is kept even with recording off.
  EXPECT_EQ(board.bus_cycle_count(), 2u + QX560_WAIT_POLL_LIMIT);
  EXPECT_EQ(board.console_text(), "Check_Busy_Draw: controller status stuck at 0x8, gave up\r\n");
}

TEST_F(DrawTest, OperandsGoXLowXHighYLowYHigh) {
  const char* p1 = "C68 DE8 C69 D03 C6A D58 C6B D02";
  const char* p2 = "C6C DE8 C6D D03 C6E D58 C6F D02";
  // 1000 is 0x3E8 and 600 is 0x258, hence E8, 03, 58, 02. Line, triangle and square share
  // 0x68-0x6B for their first point and 0x6C-0x6F for their second, so setting one shape's operand
  // replaces another's.
  check_cases({
      {"Line_Start_XY", [] { Line_Start_XY(1000, 600); }, {}, p1},
      {"Triangle_Point1_XY", [] { Triangle_Point1_XY(1000, 600); }, {}, p1},
      {"Square_Start_XY", [] { Square_Start_XY(1000, 600); }, {}, p1},
      {"Line_End_XY", [] { Line_End_XY(1000, 600); }, {}, p2},
      {"Triangle_Point2_XY", [] { Triangle_Point2_XY(1000, 600); }, {}, p2},
      {"Square_End_XY", [] { Square_End_XY(1000, 600); }, {}, p2},
      {"Triangle_Point3_XY", [] { Triangle_Point3_XY(0x1234, 0xFEDC); }, {}, "C70 D34 C71 D12 C72 DDC C73 DFE"},
      {"Circle_Center_XY", [] { Circle_Center_XY(512, 300); }, {}, "C7B D00 C7C D02 C7D D2C C7E D01"},
      {"Ellipse_Center_XY", [] { Ellipse_Center_XY(512, 300); }, {}, "C7B D00 C7C D02 C7D D2C C7E D01"},
      {"Ellipse_Radius_RxRy", [] { Ellipse_Radius_RxRy(100, 50); }, {}, "C77 D64 C78 D00 C79 D32 C7A D00"},
      {"Circle_Square_Radius_RxRy", [] { Circle_Square_Radius_RxRy(100, 50); }, {},
       "C77 D64 C78 D00 C79 D32 C7A D00"},
      {"Circle_Radius_R writes both radii, replacing an ellipse's", [] { Circle_Radius_R(300); },
       {{0x77, 0x64}, {0x79, 0x32}}, "C77 D2C C78 D01 C79 D2C C7A D01", {{0x79, 0x2C}, {0x7A, 0x01}}},
  });
}
