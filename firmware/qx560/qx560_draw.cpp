/*
 * Loads the operands of a shape into the drawing engine and then starts it. A caller sets the
 * points, or the centre and radii, first and calls the matching start last, since the start code
 * makes the engine draw with whatever the operand registers then hold. Shapes share those
 * registers, so loading a triangle's first point also replaces a line's start.
 */
#include "qx560_draw.h"

// The engine is idle again when the start returns, so the next operand
// write cannot overtake a shape being drawn.
static void start_and_wait(u8 reg, u8 code) {
  LCD_RegisterWrite(reg, code);
  // Waiting after the write, not before it, holds the caller for the whole drawing time.
  Check_Busy_Draw();
}

// Code 0x80 means a line in register 0x67 but a circle in 0x76, so register and code must be
// changed as a pair.
void Start_Line(void) { start_and_wait(QX560_REG_DRAW_LINE_CTRL, QX560_DRAW_LINE); }
void Start_Triangle(void) { start_and_wait(QX560_REG_DRAW_LINE_CTRL, QX560_DRAW_TRIANGLE); }
// Filling adds 0x20 in this register, 0x82 to 0xA2, not the 0x40 used in register 0x76.
void Start_Triangle_Fill(void) { start_and_wait(QX560_REG_DRAW_LINE_CTRL, QX560_DRAW_TRIANGLE_FILL); }
void Start_Circle_or_Ellipse(void) { start_and_wait(QX560_REG_DRAW_SHAPE_CTRL, QX560_DRAW_CIRCLE); }
void Start_Circle_or_Ellipse_Fill(void) { start_and_wait(QX560_REG_DRAW_SHAPE_CTRL, QX560_DRAW_CIRCLE_FILL); }
// The low two bits pick the quarter: 0 left down, 1 left up, 2 right up, 3 right down.
void Start_Left_Down_Curve(void) { start_and_wait(QX560_REG_DRAW_SHAPE_CTRL, QX560_DRAW_LEFT_DOWN_CURVE); }
void Start_Left_Up_Curve(void) { start_and_wait(QX560_REG_DRAW_SHAPE_CTRL, QX560_DRAW_LEFT_UP_CURVE); }
void Start_Right_Up_Curve(void) { start_and_wait(QX560_REG_DRAW_SHAPE_CTRL, QX560_DRAW_RIGHT_UP_CURVE); }
void Start_Right_Down_Curve(void) { start_and_wait(QX560_REG_DRAW_SHAPE_CTRL, QX560_DRAW_RIGHT_DOWN_CURVE); }
void Start_Left_Down_Curve_Fill(void) { start_and_wait(QX560_REG_DRAW_SHAPE_CTRL, QX560_DRAW_LEFT_DOWN_CURVE_FILL); }
void Start_Left_Up_Curve_Fill(void) { start_and_wait(QX560_REG_DRAW_SHAPE_CTRL, QX560_DRAW_LEFT_UP_CURVE_FILL); }
void Start_Right_Up_Curve_Fill(void) { start_and_wait(QX560_REG_DRAW_SHAPE_CTRL, QX560_DRAW_RIGHT_UP_CURVE_FILL); }
void Start_Right_Down_Curve_Fill(void) {
  start_and_wait(QX560_REG_DRAW_SHAPE_CTRL, QX560_DRAW_RIGHT_DOWN_CURVE_FILL);
}
void Start_Square(void) { start_and_wait(QX560_REG_DRAW_SHAPE_CTRL, QX560_DRAW_SQUARE); }
void Start_Square_Fill(void) { start_and_wait(QX560_REG_DRAW_SHAPE_CTRL, QX560_DRAW_SQUARE_FILL); }
// Needs the corner radii loaded as well as both corners.
void Start_Circle_Square(void) { start_and_wait(QX560_REG_DRAW_SHAPE_CTRL, QX560_DRAW_CIRCLE_SQUARE); }
void Start_Circle_Square_Fill(void) { start_and_wait(QX560_REG_DRAW_SHAPE_CTRL, QX560_DRAW_CIRCLE_SQUARE_FILL); }

void Line_Start_XY(u16 WX, u16 HY) { QX560_RegisterWriteXY(QX560_REG_DRAW_POINT1, WX, HY); }
void Triangle_Point1_XY(u16 WX, u16 HY) { QX560_RegisterWriteXY(QX560_REG_DRAW_POINT1, WX, HY); }
void Square_Start_XY(u16 WX, u16 HY) { QX560_RegisterWriteXY(QX560_REG_DRAW_POINT1, WX, HY); }
void Line_End_XY(u16 WX, u16 HY) { QX560_RegisterWriteXY(QX560_REG_DRAW_POINT2, WX, HY); }
void Triangle_Point2_XY(u16 WX, u16 HY) { QX560_RegisterWriteXY(QX560_REG_DRAW_POINT2, WX, HY); }
void Square_End_XY(u16 WX, u16 HY) { QX560_RegisterWriteXY(QX560_REG_DRAW_POINT2, WX, HY); }
void Triangle_Point3_XY(u16 WX, u16 HY) { QX560_RegisterWriteXY(QX560_REG_DRAW_POINT3, WX, HY); }
void Circle_Center_XY(u16 WX, u16 HY) { QX560_RegisterWriteXY(QX560_REG_DRAW_CENTER, WX, HY); }
void Ellipse_Center_XY(u16 WX, u16 HY) { QX560_RegisterWriteXY(QX560_REG_DRAW_CENTER, WX, HY); }
void Ellipse_Radius_RxRy(u16 WX, u16 HY) { QX560_RegisterWriteXY(QX560_REG_DRAW_RADII, WX, HY); }
void Circle_Square_Radius_RxRy(u16 WX, u16 HY) { QX560_RegisterWriteXY(QX560_REG_DRAW_RADII, WX, HY); }
// Circles and ellipses share a start code, so equal radii are what make a circle: 50 is written as
// X 50, Y 50.
void Circle_Radius_R(u16 WX) { QX560_RegisterWriteXY(QX560_REG_DRAW_RADII, WX, WX); }
