// Geometry drawing with the controller's drawing engine. Each operation
// loads the colour and the operands, writes one start code and returns with
// the engine idle; no pixel crosses the host bus.
#include "qx560_lib.h"

// The drawing colour: the low 16 bits of the argument, as RGB565.
static void draw_colour(u32 colour) { Foreground_color_65k(static_cast<u16>(colour & 0xFFFF)); }

// Quadrilaterals and pentagons have no start operation of their own.
static void start_polygon(u8 code) {
  // The command write selects the register and the data write puts the start code into it, so the
  // pair must stay together with no other register access in between. The operands have to be
  // loaded by then, because drawing begins at once.
  LCD_CmdWrite(0x67);
  LCD_DataWrite(code);
  // This wait already covers the drawing; the callers follow it with Check_2D_Busy, as the other
  // figures do.
  Check_Busy_Draw();
}

// Shared by the triangles, quadrilaterals and pentagons: the larger figures keep their first three
// corners in the triangle registers and put the rest elsewhere.
static void triangle_points(u16 X1, u16 Y1, u16 X2, u16 Y2, u16 X3, u16 Y3) {
  Triangle_Point1_XY(X1, Y1);
  Triangle_Point2_XY(X2, Y2);
  Triangle_Point3_XY(X3, Y3);
}

// The colour goes into the same foreground register that the solid fill and the colour expansions
// use, and stays there afterwards. Each drawing call therefore loads its own colour first.
void QX560_DrawLine(u16 X1, u16 Y1, u16 X2, u16 Y2, u32 LineColor) {
  draw_colour(LineColor);
  Line_Start_XY(X1, Y1);
  Line_End_XY(X2, Y2);
  Start_Line();
  Check_2D_Busy();
}

// Outline and filled version load identical operands; the start call alone decides which one is
// drawn.
void QX560_DrawTriangle(u16 X1, u16 Y1, u16 X2, u16 Y2, u16 X3, u16 Y3, u32 TriangleColor) {
  draw_colour(TriangleColor);
  triangle_points(X1, Y1, X2, Y2, X3, Y3);
  Start_Triangle();
  Check_2D_Busy();
}

void QX560_DrawTriangle_Fill(u16 X1, u16 Y1, u16 X2, u16 Y2, u16 X3, u16 Y3, u32 ForegroundColor) {
  draw_colour(ForegroundColor);
  triangle_points(X1, Y1, X2, Y2, X3, Y3);
  Start_Triangle_Fill();
  Check_2D_Busy();
}

// Corner 4 goes into the radius registers.
static void quadrilateral(u16 X1, u16 Y1, u16 X2, u16 Y2, u16 X3, u16 Y3, u16 X4, u16 Y4, u32 colour, u8 code) {
  draw_colour(colour);
  triangle_points(X1, Y1, X2, Y2, X3, Y3);
  // This overwrites the radii of an earlier ellipse. That does no harm to later ones, because
  // ellipse_shape loads its radii again on each call.
  Ellipse_Radius_RxRy(X4, Y4);
  start_polygon(code);
  Check_2D_Busy();
}

// The corners are passed on in the order given, with no sorting. The outline and the filled figure
// differ in the start code alone: 0x8D here, 0xA7 for the fill.
void QX560_DrawQuadrilateral(u16 X1, u16 Y1, u16 X2, u16 Y2, u16 X3, u16 Y3, u16 X4, u16 Y4, u32 ForegroundColor) {
  quadrilateral(X1, Y1, X2, Y2, X3, Y3, X4, Y4, ForegroundColor, 0x8D);
}

void QX560_DrawQuadrilateral_Fill(u16 X1, u16 Y1, u16 X2, u16 Y2, u16 X3, u16 Y3, u16 X4, u16 Y4,
                                  u32 ForegroundColor) {
  quadrilateral(X1, Y1, X2, Y2, X3, Y3, X4, Y4, ForegroundColor, 0xA7);
}

// Corner 4 into the radius registers, corner 5 into the centre registers.
static void pentagon(u16 X1, u16 Y1, u16 X2, u16 Y2, u16 X3, u16 Y3, u16 X4, u16 Y4, u16 X5, u16 Y5, u32 colour,
                     u8 code) {
  draw_colour(colour);
  triangle_points(X1, Y1, X2, Y2, X3, Y3);
  Ellipse_Radius_RxRy(X4, Y4);
  // With the radius registers taken by corner 4, the centre registers hold the last corner. Both
  // are loaded before start_polygon, which begins the drawing.
  Ellipse_Center_XY(X5, Y5);
  start_polygon(code);
  Check_2D_Busy();
}

// Outline and fill again share one helper and differ in the code, 0x8F here and 0xA9 for the fill.
// Neither code may be swapped with those of the quadrilateral, which loads one corner fewer.
void QX560_DrawPentagon(u16 X1, u16 Y1, u16 X2, u16 Y2, u16 X3, u16 Y3, u16 X4, u16 Y4, u16 X5, u16 Y5,
                        u32 ForegroundColor) {
  pentagon(X1, Y1, X2, Y2, X3, Y3, X4, Y4, X5, Y5, ForegroundColor, 0x8F);
}

void QX560_DrawPentagon_Fill(u16 X1, u16 Y1, u16 X2, u16 Y2, u16 X3, u16 Y3, u16 X4, u16 Y4, u16 X5, u16 Y5,
                             u32 ForegroundColor) {
  pentagon(X1, Y1, X2, Y2, X3, Y3, X4, Y4, X5, Y5, ForegroundColor, 0xA9);
}

// Uses the circle's own centre and radius setters but the same start operation as the ellipse, so
// one radius is enough here.
void QX560_DrawCircle(u16 XCenter, u16 YCenter, u16 R, u32 CircleColor) {
  draw_colour(CircleColor);
  Circle_Center_XY(XCenter, YCenter);
  Circle_Radius_R(R);
  Start_Circle_or_Ellipse();
  Check_2D_Busy();
}

void QX560_DrawCircle_Fill(u16 XCenter, u16 YCenter, u16 R, u32 ForegroundColor) {
  draw_colour(ForegroundColor);
  Circle_Center_XY(XCenter, YCenter);
  Circle_Radius_R(R);
  Start_Circle_or_Ellipse_Fill();
  Check_2D_Busy();
}

// Every ellipse-shaped figure: colour, centre, radii, then its start.
static void ellipse_shape(u16 XCenter, u16 YCenter, u16 X_R, u16 Y_R, u32 colour, void (*start)(void)) {
  draw_colour(colour);
  Ellipse_Center_XY(XCenter, YCenter);
  Ellipse_Radius_RxRy(X_R, Y_R);
  // The start routine is passed in as a pointer and must be called after the three loads, since it
  // draws from what the registers hold at that moment. It must not be null.
  start();
  Check_2D_Busy();
}

// The wrappers from here to the filled curves differ only in the start routine they hand over; a
// new ellipse-shaped figure needs just another such wrapper.
void QX560_DrawEllipse(u16 XCenter, u16 YCenter, u16 X_R, u16 Y_R, u32 EllipseColor) {
  ellipse_shape(XCenter, YCenter, X_R, Y_R, EllipseColor, Start_Circle_or_Ellipse);
}

void QX560_DrawEllipse_Fill(u16 XCenter, u16 YCenter, u16 X_R, u16 Y_R, u32 ForegroundColor) {
  ellipse_shape(XCenter, YCenter, X_R, Y_R, ForegroundColor, Start_Circle_or_Ellipse_Fill);
}

// A curve takes the centre and radii of the whole ellipse it belongs to, not the middle or the
// extent of the arc itself.
void QX560_DrawLeftDownCurve(u16 XCenter, u16 YCenter, u16 X_R, u16 Y_R, u32 CurveColor) {
  ellipse_shape(XCenter, YCenter, X_R, Y_R, CurveColor, Start_Left_Down_Curve);
}

void QX560_DrawLeftUpCurve(u16 XCenter, u16 YCenter, u16 X_R, u16 Y_R, u32 CurveColor) {
  ellipse_shape(XCenter, YCenter, X_R, Y_R, CurveColor, Start_Left_Up_Curve);
}

void QX560_DrawRightUpCurve(u16 XCenter, u16 YCenter, u16 X_R, u16 Y_R, u32 CurveColor) {
  ellipse_shape(XCenter, YCenter, X_R, Y_R, CurveColor, Start_Right_Up_Curve);
}

void QX560_DrawRightDownCurve(u16 XCenter, u16 YCenter, u16 X_R, u16 Y_R, u32 CurveColor) {
  ellipse_shape(XCenter, YCenter, X_R, Y_R, CurveColor, Start_Right_Down_Curve);
}

// The filled curves take the same operands as the outlined ones, so one set of arguments can draw
// the area and then its edge in another colour.
void QX560_DrawLeftDownCurve_Fill(u16 XCenter, u16 YCenter, u16 X_R, u16 Y_R, u32 ForegroundColor) {
  ellipse_shape(XCenter, YCenter, X_R, Y_R, ForegroundColor, Start_Left_Down_Curve_Fill);
}

void QX560_DrawLeftUpCurve_Fill(u16 XCenter, u16 YCenter, u16 X_R, u16 Y_R, u32 ForegroundColor) {
  ellipse_shape(XCenter, YCenter, X_R, Y_R, ForegroundColor, Start_Left_Up_Curve_Fill);
}

void QX560_DrawRightUpCurve_Fill(u16 XCenter, u16 YCenter, u16 X_R, u16 Y_R, u32 ForegroundColor) {
  ellipse_shape(XCenter, YCenter, X_R, Y_R, ForegroundColor, Start_Right_Up_Curve_Fill);
}

void QX560_DrawRightDownCurve_Fill(u16 XCenter, u16 YCenter, u16 X_R, u16 Y_R, u32 ForegroundColor) {
  ellipse_shape(XCenter, YCenter, X_R, Y_R, ForegroundColor, Start_Right_Down_Curve_Fill);
}

// Dir goes round the ellipse from the lower left: 0 left down, 1 left up, 2 right up, 3 right
// down. Any other value returns without touching a register, so even the drawing colour stays as
// it was.
void QX560_SelectDrawCurve(u16 XCenter, u16 YCenter, u16 X_R, u16 Y_R, u32 CurveColor, u16 Dir) {
  switch (Dir) {
    case 0: QX560_DrawLeftDownCurve(XCenter, YCenter, X_R, Y_R, CurveColor); break;
    case 1: QX560_DrawLeftUpCurve(XCenter, YCenter, X_R, Y_R, CurveColor); break;
    case 2: QX560_DrawRightUpCurve(XCenter, YCenter, X_R, Y_R, CurveColor); break;
    case 3: QX560_DrawRightDownCurve(XCenter, YCenter, X_R, Y_R, CurveColor); break;
    default: break;
  }
}

// Keeps the numbering of QX560_SelectDrawCurve, so a given Dir means the same quarter in both;
// change the two switches together.
void QX560_SelectDrawCurve_Fill(u16 XCenter, u16 YCenter, u16 X_R, u16 Y_R, u32 CurveColor, u16 Dir) {
  switch (Dir) {
    case 0: QX560_DrawLeftDownCurve_Fill(XCenter, YCenter, X_R, Y_R, CurveColor); break;
    case 1: QX560_DrawLeftUpCurve_Fill(XCenter, YCenter, X_R, Y_R, CurveColor); break;
    case 2: QX560_DrawRightUpCurve_Fill(XCenter, YCenter, X_R, Y_R, CurveColor); break;
    case 3: QX560_DrawRightDownCurve_Fill(XCenter, YCenter, X_R, Y_R, CurveColor); break;
    default: break;
  }
}

// The two points are opposite corners and go to the registers unsorted. X2 and Y2 are a position,
// not a width and height: (10, 20) to (50, 40) is passed as those four numbers.
void QX560_DrawSquare(u16 X1, u16 Y1, u16 X2, u16 Y2, u32 SquareColor) {
  draw_colour(SquareColor);
  Square_Start_XY(X1, Y1);
  Square_End_XY(X2, Y2);
  Start_Square();
  Check_2D_Busy();
}

void QX560_DrawSquare_Fill(u16 X1, u16 Y1, u16 X2, u16 Y2, u32 ForegroundColor) {
  draw_colour(ForegroundColor);
  Square_Start_XY(X1, Y1);
  Square_End_XY(X2, Y2);
  Start_Square_Fill();
  Check_2D_Busy();
}

void QX560_DrawCircleSquare(u16 X1, u16 Y1, u16 X2, u16 Y2, u16 X_R, u16 Y_R, u32 CircleSquareColor) {
  draw_colour(CircleSquareColor);
  Square_Start_XY(X1, Y1);
  Square_End_XY(X2, Y2);
  // The corner radii have a setter of their own, apart from the start and end points. They are
  // loaded on each call, so nothing carries over from a previous rounded figure.
  Circle_Square_Radius_RxRy(X_R, Y_R);
  Start_Circle_Square();
  Check_2D_Busy();
}

// Same operands and order as the outline; only Start_Circle_Square_Fill differs. As in the other
// figures, the final wait lets the caller load new operands straight after the return.
void QX560_DrawCircleSquare_Fill(u16 X1, u16 Y1, u16 X2, u16 Y2, u16 X_R, u16 Y_R, u32 ForegroundColor) {
  draw_colour(ForegroundColor);
  Square_Start_XY(X1, Y1);
  Square_End_XY(X2, Y2);
  Circle_Square_Radius_RxRy(X_R, Y_R);
  Start_Circle_Square_Fill();
  Check_2D_Busy();
}
