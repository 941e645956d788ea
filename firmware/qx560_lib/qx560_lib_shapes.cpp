// Composite shapes built from the drawing primitives. Every coordinate
// formed here is reduced to 16 bits before it is passed on, so it wraps.
#include "qx560_lib.h"

static u16 add16(u16 a, u16 b) { return static_cast<u16>(a + b); }
static u16 sub16(u16 a, u16 b) { return static_cast<u16>(a - b); }
static u16 mul16(u16 a, u16 b) { return static_cast<u16>(static_cast<u32>(a) * b); }

void QX560_DrawCircle_Width(u16 XCenter, u16 YCenter, u16 R, u32 CircleColor, u32 ForegroundColor, u16 Width) {
  QX560_DrawCircle_Fill(XCenter, YCenter, add16(R, Width), CircleColor);
  QX560_DrawCircle_Fill(XCenter, YCenter, R, ForegroundColor);
}

void QX560_DrawEllipse_Width(u16 XCenter, u16 YCenter, u16 X_R, u16 Y_R, u32 EllipseColor, u32 ForegroundColor,
                             u16 Width) {
  QX560_DrawEllipse_Fill(XCenter, YCenter, add16(X_R, Width), add16(Y_R, Width), EllipseColor);
  QX560_DrawEllipse_Fill(XCenter, YCenter, X_R, Y_R, ForegroundColor);
}

void QX560_DrawSquare_Width(u16 X1, u16 Y1, u16 X2, u16 Y2, u32 SquareColor, u32 ForegroundColor, u16 Width) {
  QX560_DrawSquare_Fill(sub16(X1, Width), sub16(Y1, Width), add16(X2, Width), add16(Y2, Width), SquareColor);
  QX560_DrawSquare_Fill(X1, Y1, X2, Y2, ForegroundColor);
}

// The corners grow by Width; the corner radii stay.
void QX560_DrawCircleSquare_Width(u16 X1, u16 Y1, u16 X2, u16 Y2, u16 X_R, u16 Y_R, u32 CircleSquareColor,
                                  u32 ForegroundColor, u16 Width) {
  QX560_DrawCircleSquare_Fill(sub16(X1, Width), sub16(Y1, Width), add16(X2, Width), add16(Y2, Width), X_R, Y_R,
                              CircleSquareColor);
  QX560_DrawCircleSquare_Fill(X1, Y1, X2, Y2, X_R, Y_R, ForegroundColor);
}

// The fill first, then the one-pixel outline over it.
void QX560_DrawTriangle_Frame(u16 X1, u16 Y1, u16 X2, u16 Y2, u16 X3, u16 Y3, u32 TriangleColor,
                              u32 ForegroundColor) {
  QX560_DrawTriangle_Fill(X1, Y1, X2, Y2, X3, Y3, ForegroundColor);
  QX560_DrawTriangle(X1, Y1, X2, Y2, X3, Y3, TriangleColor);
}

void QX560_DrawLine_Width(u16 X1, u16 Y1, u16 X2, u16 Y2, u32 LineColor, u16 Width) {
  const short x = static_cast<short>(sub16(X2, X1));
  const short y = static_cast<short>(sub16(Y2, Y1));
  // Slope; a vertical line counts as steep.
  const double t = (x == 0) ? 2.0 : -static_cast<double>(y) / static_cast<double>(x);
  const bool flat = (t >= -1.0 && t <= 1.0);
  u16 i = 0;
  u16 count = Width;
  while (count--) {
    if (flat) {
      QX560_DrawLine(X1, add16(Y1, i), X2, add16(Y2, i), LineColor);  // stacked downwards
    } else {
      QX560_DrawLine(add16(X1, i), Y1, add16(X2, i), Y2, LineColor);  // stacked to the right
    }
    i++;
  }
}

u8 QX560_DrawCylinder(u16 XCenter, u16 YCenter, u16 X_R, u16 Y_R, u16 H, u32 CylinderColor, u32 ForegroundColor) {
  if (YCenter < H) return 1;  // the top would lie above line 0
  const u16 top = sub16(YCenter, H);
  const u16 left = sub16(XCenter, X_R);
  const u16 right = add16(XCenter, X_R);
  QX560_DrawEllipse_Fill(XCenter, YCenter, X_R, Y_R, ForegroundColor);
  QX560_DrawEllipse(XCenter, YCenter, X_R, Y_R, CylinderColor);
  QX560_DrawSquare_Fill(left, top, right, YCenter, ForegroundColor);
  QX560_DrawEllipse_Fill(XCenter, top, X_R, Y_R, ForegroundColor);
  QX560_DrawEllipse(XCenter, top, X_R, Y_R, CylinderColor);
  QX560_DrawLine(left, YCenter, left, top, CylinderColor);
  QX560_DrawLine(right, YCenter, right, top, CylinderColor);
  return 0;
}

// P1 front top-left, P2 and P3 back top, P4 front top-right, P5 front
// bottom-right, P6 back bottom-right: the front, top and right faces.
void QX560_DrawQuadrangular(u16 X1, u16 Y1, u16 X2, u16 Y2, u16 X3, u16 Y3, u16 X4, u16 Y4, u16 X5, u16 Y5, u16 X6,
                            u16 Y6, u32 QuadrangularColor, u32 ForegroundColor) {
  QX560_DrawSquare_Fill(X1, Y1, X5, Y5, ForegroundColor);
  QX560_DrawSquare(X1, Y1, X5, Y5, QuadrangularColor);
  QX560_DrawQuadrilateral_Fill(X1, Y1, X2, Y2, X3, Y3, X4, Y4, ForegroundColor);
  QX560_DrawQuadrilateral(X1, Y1, X2, Y2, X3, Y3, X4, Y4, QuadrangularColor);
  QX560_DrawQuadrilateral_Fill(X3, Y3, X4, Y4, X5, Y5, X6, Y6, ForegroundColor);
  QX560_DrawQuadrilateral(X3, Y3, X4, Y4, X5, Y5, X6, Y6, QuadrangularColor);
}

void QX560_MakeTable(u16 X1, u16 Y1, u16 W, u16 H, u16 Line, u16 Row, u32 TableColor, u32 ItemColor,
                     u32 ForegroundColor, u16 width1, u16 width2, u8 mode) {
  const u16 x2 = add16(X1, mul16(W, Row));
  const u16 y2 = add16(Y1, mul16(H, Line));
  QX560_DrawSquare_Width(X1, Y1, x2, y2, TableColor, ForegroundColor, width2);
  if (mode == 0) QX560_DrawSquare_Fill(X1, Y1, add16(X1, W), y2, ItemColor);  // first column
  if (mode == 1) QX560_DrawSquare_Fill(X1, Y1, x2, add16(Y1, H), ItemColor);  // first row
  // Rules from the top and left edges; the frame closes the bottom and right.
  for (u16 i = 0; i < Line; i++) {
    const u16 y = add16(Y1, mul16(i, H));
    QX560_DrawLine_Width(X1, y, x2, y, TableColor, width1);
  }
  for (u16 i = 0; i < Row; i++) {
    const u16 x = add16(X1, mul16(i, W));
    QX560_DrawLine_Width(x, Y1, x, y2, TableColor, width1);
  }
}
