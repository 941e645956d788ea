// Drawing-engine registers (0x67-0x73, 0x76-0x7E): the points, radii and
// centre of a shape, and the start codes. A start writes its code whole and
// returns once the engine is idle again (status bit 3 clear).
#pragma once
#include "qx560_access.h"

// Start code of a line, triangle, quadrilateral or pentagon.
constexpr u8 QX560_REG_DRAW_LINE_CTRL = 0x67;
constexpr u8 QX560_REG_DRAW_POINT1 = 0x68;  // 0x68-0x6B: X, Y
constexpr u8 QX560_REG_DRAW_POINT2 = 0x6C;  // 0x6C-0x6F
constexpr u8 QX560_REG_DRAW_POINT3 = 0x70;  // 0x70-0x73
// Start code of a circle, ellipse, quarter curve, rectangle or rounded rectangle.
constexpr u8 QX560_REG_DRAW_SHAPE_CTRL = 0x76;
// X and Y radius; corner 4 of a quadrilateral or pentagon.
constexpr u8 QX560_REG_DRAW_RADII = 0x77;   // 0x77-0x7A
// Centre; corner 5 of a pentagon.
constexpr u8 QX560_REG_DRAW_CENTER = 0x7B;  // 0x7B-0x7E

// Start codes. In register 0x76 each filled code is the outline code plus 0x40.
constexpr u8 QX560_DRAW_LINE = 0x80;
constexpr u8 QX560_DRAW_TRIANGLE = 0x82;
constexpr u8 QX560_DRAW_TRIANGLE_FILL = 0xA2;
constexpr u8 QX560_DRAW_QUADRILATERAL = 0x8D;
constexpr u8 QX560_DRAW_QUADRILATERAL_FILL = 0xA7;
constexpr u8 QX560_DRAW_PENTAGON = 0x8F;
constexpr u8 QX560_DRAW_PENTAGON_FILL = 0xA9;
constexpr u8 QX560_DRAW_CIRCLE = 0x80;
constexpr u8 QX560_DRAW_CIRCLE_FILL = 0xC0;
constexpr u8 QX560_DRAW_LEFT_DOWN_CURVE = 0x90;
constexpr u8 QX560_DRAW_LEFT_UP_CURVE = 0x91;
constexpr u8 QX560_DRAW_RIGHT_UP_CURVE = 0x92;
constexpr u8 QX560_DRAW_RIGHT_DOWN_CURVE = 0x93;
constexpr u8 QX560_DRAW_LEFT_DOWN_CURVE_FILL = 0xD0;
constexpr u8 QX560_DRAW_LEFT_UP_CURVE_FILL = 0xD1;
constexpr u8 QX560_DRAW_RIGHT_UP_CURVE_FILL = 0xD2;
constexpr u8 QX560_DRAW_RIGHT_DOWN_CURVE_FILL = 0xD3;
constexpr u8 QX560_DRAW_SQUARE = 0xA0;
constexpr u8 QX560_DRAW_SQUARE_FILL = 0xE0;
constexpr u8 QX560_DRAW_CIRCLE_SQUARE = 0xB0;
constexpr u8 QX560_DRAW_CIRCLE_SQUARE_FILL = 0xF0;

// Starts: write the code, then Check_Busy_Draw.
void Start_Line(void);
void Start_Triangle(void);
void Start_Triangle_Fill(void);
void Start_Circle_or_Ellipse(void);
void Start_Circle_or_Ellipse_Fill(void);
void Start_Left_Down_Curve(void);
void Start_Left_Up_Curve(void);
void Start_Right_Up_Curve(void);
void Start_Right_Down_Curve(void);
void Start_Left_Down_Curve_Fill(void);
void Start_Left_Up_Curve_Fill(void);
void Start_Right_Up_Curve_Fill(void);
void Start_Right_Down_Curve_Fill(void);
void Start_Square(void);
void Start_Square_Fill(void);
void Start_Circle_Square(void);
void Start_Circle_Square_Fill(void);

// Operands, X low, X high, Y low, Y high. Several names share one register
// set so that each shape's operands read naturally where they are loaded.
void Line_Start_XY(u16 WX, u16 HY);
void Triangle_Point1_XY(u16 WX, u16 HY);
void Square_Start_XY(u16 WX, u16 HY);
void Line_End_XY(u16 WX, u16 HY);
void Triangle_Point2_XY(u16 WX, u16 HY);
void Square_End_XY(u16 WX, u16 HY);
void Triangle_Point3_XY(u16 WX, u16 HY);
void Circle_Center_XY(u16 WX, u16 HY);
void Ellipse_Center_XY(u16 WX, u16 HY);
void Ellipse_Radius_RxRy(u16 WX, u16 HY);
void Circle_Square_Radius_RxRy(u16 WX, u16 HY);
// One radius written as both the X and the Y radius.
void Circle_Radius_R(u16 WX);
