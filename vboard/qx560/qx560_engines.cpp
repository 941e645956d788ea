// The controller model's engines: drawing (shapes), text and block transfer.
// Everything renders at once into SDRAM; the busy bit then runs for a time
// that grows with the pixels touched (see set_busy).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "cgrom.h"
#include "qx560_color.h"
#include "vboard/qx560.h"

namespace vb {

using namespace qxc;

namespace {

// Both ends are inclusive, so a one-pixel row has l == r. Coordinates are 64-bit because centre
// plus or minus radius can leave the clip by a wide margin before it is cut back.
struct SpanR {
  int64_t l, r;  // empty when l > r
};
// Returned for rows outside a shape, which lets span_shape ask about the rows just above the top
// and just below the bottom.
constexpr SpanR kEmpty{1, 0};

// Largest dx with (dx / (rx + 1/2))^2 + (dy / (ry + 1/2))^2 <= 1, for dy <= ry.
int64_t ellipse_extent(uint32_t rx, uint32_t ry, uint32_t dy) {
  using u128 = unsigned __int128;
  // Doubling the half-pixel radii to 2r+1 keeps the test in whole numbers: 4*dx^2*b^2 <= a^2*(b^2
  // - 4*dy^2). With 16-bit radii the products pass 64 bits, hence the 128-bit type.
  const u128 a = 2 * u128(rx) + 1, b = 2 * u128(ry) + 1;
  const u128 b2 = b * b;
  // The subtraction is unsigned and would wrap for dy > ry. At dy == ry it still leaves 4*ry + 1,
  // so the last row is never empty.
  const u128 rhs = a * a * (b2 - 4 * u128(dy) * u128(dy));
  auto ok = [&](uint64_t dx) { return 4 * u128(dx) * u128(dx) * b2 <= rhs; };
  const double t = 1.0 - (2.0 * dy / static_cast<double>(b)) * (2.0 * dy / static_cast<double>(b));
  // The floating-point root is only a first guess; the two loops below move it to the exact
  // integer answer. For rx = ry = 2 and dy = 2, a = b = 5 and rhs = 225, so 100*dx^2 <= 225 gives
  // dx = 1.
  int64_t dx = static_cast<int64_t>((static_cast<double>(a) / 2.0) * std::sqrt(t > 0 ? t : 0.0));
  if (dx < 0) dx = 0;
  if (dx > static_cast<int64_t>(rx)) dx = rx;
  while (dx < static_cast<int64_t>(rx) && ok(static_cast<uint64_t>(dx) + 1)) ++dx;
  while (dx > 0 && !ok(static_cast<uint64_t>(dx))) --dx;
  return dx;
}

// Draws a shape given by its span on every row: the filled shape, or its
// outline = the pixels with a 4-neighbour outside the shape.
template <class Span, class Out>
void span_shape(int64_t ya, int64_t yb, const Span& span, bool filled, const Out& out) {
  // Only rows ya..yb are drawn, but span is also asked about their neighbours. Callers clip ya and
  // yb yet pass the span of the unclipped shape, so an outline gets no false edge where the clip
  // cuts it.
  for (int64_t y = ya; y <= yb; ++y) {
    const SpanR s = span(y);
    if (s.l > s.r) continue;
    if (filled) {
      out(y, s.l, s.r);
      continue;
    }
    // If the row above or below is empty, every pixel here has an outside neighbour, so the whole
    // row belongs to the outline.
    const SpanR u = span(y - 1), d = span(y + 1);
    if (u.l > u.r || d.l > d.r) {
      out(y, s.l, s.r);
      continue;
    }
    // il..ir are the interior columns, whose four neighbours all lie in the shape. For a circle of
    // radius 2, the row above the centre spans -2..2 with neighbours -1..1 and -2..2, so the
    // interior is -1..1 and only columns -2 and 2 are drawn.
    const int64_t il = std::max({s.l + 1, u.l, d.l});
    const int64_t ir = std::min({s.r - 1, u.r, d.r});
    if (il > ir) {
      out(y, s.l, s.r);
    } else {
      if (il > s.l) out(y, s.l, il - 1);
      if (ir < s.r) out(y, ir + 1, s.r);
    }
  }
}

// Codes 2 and 3 both select 24 bpp.
int depth_bpp(int code2) { return code2 == 0 ? 1 : code2 == 1 ? 2 : 3; }

// The code is a four-entry truth table with one bit for each pair of source and destination bits.
// Code 12 gives s, code 10 gives d and code 6 gives s XOR d. The mask drops the high bits that the
// inversions set beyond the pixel depth.
uint32_t rop_apply(int code, uint32_t s, uint32_t d, uint32_t mask) {
  uint32_t r = 0;
  if (code & 8) r |= s & d;
  if (code & 4) r |= s & ~d;
  if (code & 2) r |= ~s & d;
  if (code & 1) r |= ~s & ~d;
  return r & mask;
}

// The weight a belongs to s1 and must not exceed 255, or 255 - a wraps. Each channel is handled
// separately: c0 = 100, c1 = 200, a = 128 gives (25600 + 12700 + 127) / 255 = 150. The end values
// 0 and 255 return s0 and s1 exactly.
uint32_t blend(uint32_t s0, uint32_t s1, uint32_t a) {
  uint32_t out = 0;
  for (int sh = 0; sh <= 16; sh += 8) {
    const uint32_t c0 = (s0 >> sh) & 0xFF, c1 = (s1 >> sh) & 0xFF;
    out |= ((c1 * a + c0 * (255 - a) + 127) / 255) << sh;
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------- canvas

uint32_t Qx560::fg_rgb() const { return uint32_t(r_[0xD2]) << 16 | uint32_t(r_[0xD3]) << 8 | r_[0xD4]; }
// Besides painting clear text and expansion bits, this colour is the transparency key for block
// transfer operations 4, 5 and 7.
uint32_t Qx560::bg_rgb() const { return uint32_t(r_[0xD5]) << 16 | uint32_t(r_[0xD6]) << 8 | r_[0xD7]; }
uint32_t Qx560::canvas_raw(uint32_t rgb) const { return rgb_to_raw(rgb, canvas_.bpp); }

// Shapes and text reach the canvas through here, apart from the whole-row fill in draw_rect. xa
// and xb are inclusive while the clip's x1 and y1 are exclusive. Clipping comes before any
// narrowing to 32 bits, and drawn_ grows only by the pixels left after it.
void Qx560::canvas_span(int64_t y, int64_t xa, int64_t xb, uint32_t raw) {
  if (y < clip_.y0 || y >= clip_.y1) return;
  if (xa < clip_.x0) xa = clip_.x0;
  if (xb >= clip_.x1) xb = clip_.x1 - 1;
  if (xa > xb) return;
  const uint32_t n = static_cast<uint32_t>(xb - xa + 1);
  drawn_ += n;
  const uint32_t bpp = static_cast<uint32_t>(canvas_.bpp);
  // Inside the clip the whole span lies in SDRAM.
  const uint32_t a = canvas_.start + (static_cast<uint32_t>(y) * canvas_.width + static_cast<uint32_t>(xa)) * bpp;
  if (bpp == 2) {
    // sdram_ is indexed in 16-bit elements, so the fast fill needs an even byte address. An odd
    // canvas start goes pixel by pixel through mem_write.
    if ((a & 1) == 0) {
      std::fill_n(sdram_.get() + (a >> 1), n, static_cast<uint16_t>(raw));
    } else {
      for (uint32_t i = 0; i < n; ++i) mem_write(a + 2 * i, 2, raw);
    }
  } else if (bpp == 1) {
    std::memset(mem8() + a, static_cast<int>(raw & 0xFF), n);
  } else {
    // 24-bit pixels are stored low byte first: 0x112233 becomes 33 22 11.
    uint8_t* p = mem8() + a;
    for (uint32_t i = 0; i < n; ++i, p += 3) {
      p[0] = static_cast<uint8_t>(raw);
      p[1] = static_cast<uint8_t>(raw >> 8);
      p[2] = static_cast<uint8_t>(raw >> 16);
    }
  }
}

// Narrows a span to one side of an ellipse's centre. The limits are inclusive and apply after the
// outline has been worked out.
void Qx560::canvas_span_limited(int64_t y, int64_t xa, int64_t xb, int64_t lim0, int64_t lim1, uint32_t raw) {
  canvas_span(y, std::max(xa, lim0), std::min(xb, lim1), raw);
}

// ---------------------------------------------------------------- drawing engine

void Qx560::start_67(uint8_t code) {
  if (port_dirty_) recompute_port();
  // All five vertices are loaded, but a line uses the first two and a polygon the first n.
  // Registers 0x77 to 0x7E are shared with start_76, which reads them as unsigned radii and a
  // signed centre.
  const int xs[5] = {s16(0x68), s16(0x6C), s16(0x70), s16(0x77), s16(0x7B)};
  const int ys[5] = {s16(0x6A), s16(0x6E), s16(0x72), s16(0x79), s16(0x7D)};
  const uint32_t raw = canvas_raw(fg_rgb());
  // canvas_span and draw_line add to this count, so it must be cleared before drawing and read by
  // set_busy afterwards.
  drawn_ = 0;
  switch (code) {
    case 0x80: draw_line(xs[0], ys[0], xs[1], ys[1], raw); break;
    case 0x82: draw_polygon(xs, ys, 3, false, raw); break;
    case 0xA2: draw_polygon(xs, ys, 3, true, raw); break;
    case 0x8D: draw_polygon(xs, ys, 4, false, raw); break;
    case 0xA7: draw_polygon(xs, ys, 4, true, raw); break;
    case 0x8F: draw_polygon(xs, ys, 5, false, raw); break;
    case 0xA9: draw_polygon(xs, ys, 5, true, raw); break;
    // An unknown code returns before the shape count and the busy time are touched.
    default: return;
  }
  ++shapes_;
  set_busy(drawn_);
}

void Qx560::start_76(uint8_t code) {
  if (port_dirty_) recompute_port();
  const int cx = s16(0x7B), cy = s16(0x7D);
  const uint32_t rx = le16(0x77), ry = le16(0x79);
  const uint32_t raw = canvas_raw(fg_rgb());
  drawn_ = 0;
  if (code == 0x80 || code == 0xC0) {
    draw_ellipse(cx, cy, rx, ry, code == 0xC0, -1, raw);
  } else if ((code & 0xBC) == 0x90) {  // 0x90-0x93, 0xD0-0xD3
    // Bit 6 selects filling and the low two bits the quadrant. 0xD2 & 0xBC is 0x90, so 0xD2 draws
    // the filled quadrant 2, right-up.
    draw_ellipse(cx, cy, rx, ry, (code & 0x40) != 0, code & 3, raw);
  } else if (code == 0xA0 || code == 0xE0) {
    draw_rect(s16(0x68), s16(0x6A), s16(0x6C), s16(0x6E), code == 0xE0, 0, 0, raw);
  } else if (code == 0xB0 || code == 0xF0) {
    draw_rect(s16(0x68), s16(0x6A), s16(0x6C), s16(0x6E), code == 0xF0, rx, ry, raw);
  } else {
    return;
  }
  ++shapes_;
  set_busy(drawn_);
}

// Lines whose bounding box misses the clip are dropped at once and add nothing to drawn_.
// Horizontal lines become one span; others are stepped point by point with both endpoints
// included.
void Qx560::draw_line(int x0, int y0, int x1, int y1, uint32_t raw) {
  if (std::max(x0, x1) < clip_.x0 || std::min(x0, x1) >= clip_.x1 || std::max(y0, y1) < clip_.y0 ||
      std::min(y0, y1) >= clip_.y1)
    return;
  if (y0 == y1) {
    canvas_span(y0, std::min(x0, x1), std::max(x0, x1), raw);
    return;
  }
  // dy is kept negative so that one error term serves both axes. From (0,0) to (3,1), dx = 3, dy =
  // -1 and err starts at 2; the points are (0,0), (1,0), (2,1), (3,1).
  const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    ++drawn_;  // the engine steps through clipped points too
    canvas_span(y0, x0, x0, raw);
    if (x0 == x1 && y0 == y1) break;
    // Both tests use the error from before this step, so x and y can advance together for a
    // diagonal move.
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

// Filling works row by row with the non-zero winding rule, then the edges are drawn over it. n
// must not exceed 5, the size of the crossing array.
void Qx560::draw_polygon(const int* xs, const int* ys, int n, bool filled, uint32_t raw) {
  if (filled) {
    const int ymin = *std::min_element(ys, ys + n), ymax = *std::max_element(ys, ys + n);
    const int64_t ya = std::max<int64_t>(ymin, clip_.y0), yb = std::min<int64_t>(ymax, clip_.y1 - 1);
    for (int64_t y = ya; y <= yb; ++y) {
      struct Cross {
        double x;
        int dir;
      } xc[5];
      int k = 0;
      for (int i = 0; i < n; ++i) {
        const int a = i, b = (i + 1) % n;
        int d;
        // An edge owns its upper end but not its lower one, so a vertex between two edges is not
        // counted twice, and horizontal edges give no crossing. For (0,0), (4,4), (0,8) at y = 4,
        // the crossings are x = 4 going down and x = 0 going up, which fills 0..4.
        if (ys[a] <= y && y < ys[b]) {
          d = 1;
        } else if (ys[b] <= y && y < ys[a]) {
          d = -1;
        } else {
          continue;
        }
        const double x = xs[a] + static_cast<double>(y - ys[a]) * static_cast<double>(xs[b] - xs[a]) /
                                     static_cast<double>(ys[b] - ys[a]);
        xc[k++] = Cross{x, d};
      }
      for (int i = 1; i < k; ++i) {  // at most five crossings: insertion sort
        const Cross c = xc[i];
        int j = i;
        for (; j > 0 && xc[j - 1].x > c.x; --j) xc[j] = xc[j - 1];
        xc[j] = c;
      }
      // A gap is filled while the sum of edge directions is not zero, so the middle of a
      // self-crossing five-point star is filled too.
      int wind = 0;
      for (int j = 0; j + 1 < k; ++j) {
        wind += xc[j].dir;
        if (wind == 0) continue;
        // Only whole columns between the crossings count. A gap from 2.3 to 2.8 gives l = 3 and r
        // = 2 and draws nothing.
        const int64_t l = static_cast<int64_t>(std::ceil(xc[j].x));
        const int64_t r = static_cast<int64_t>(std::floor(xc[j + 1].x));
        if (l <= r) canvas_span(y, l, r, raw);
      }
    }
  }
  // This pass runs for filled polygons as well. It supplies the lowest row, which the half-open
  // edge test leaves without crossings, and the edge pixels lost to rounding inward.
  for (int i = 0; i < n; ++i) draw_line(xs[i], ys[i], xs[(i + 1) % n], ys[(i + 1) % n], raw);
}

void Qx560::draw_ellipse(int cx, int cy, uint32_t rx, uint32_t ry, bool filled, int quadrant, uint32_t raw) {
  // The 64-bit casts keep cx - rx signed; with a 32-bit unsigned radius it would wrap for centres
  // near zero. Shapes above or below the clip need no test, as their row range comes out empty.
  if (int64_t(cx) + rx < clip_.x0 || int64_t(cx) - rx >= clip_.x1) return;
  int64_t top = int64_t(cy) - ry, bot = int64_t(cy) + ry;
  int64_t lim0 = INT64_MIN, lim1 = INT64_MAX;
  // A quadrant only limits the rows and columns drawn, including those through the centre. The
  // span stays that of the full ellipse, so an outlined quadrant is an open arc with no straight
  // edges along the cuts.
  switch (quadrant) {
    case 0: top = cy, lim1 = cx; break;  // left-down
    case 1: bot = cy, lim1 = cx; break;  // left-up
    case 2: bot = cy, lim0 = cx; break;  // right-up
    case 3: top = cy, lim0 = cx; break;  // right-down
    default: break;
  }
  auto span = [&](int64_t y) -> SpanR {
    const int64_t dy = y < cy ? cy - y : y - cy;
    if (dy > static_cast<int64_t>(ry)) return kEmpty;
    const int64_t e = ellipse_extent(rx, ry, static_cast<uint32_t>(dy));
    return SpanR{cx - e, cx + e};
  };
  span_shape(std::max<int64_t>(top, clip_.y0), std::min<int64_t>(bot, clip_.y1 - 1), span, filled,
             [&](int64_t y, int64_t l, int64_t r) { canvas_span_limited(y, l, r, lim0, lim1, raw); });
}

void Qx560::draw_rect(int x0, int y0, int x1, int y1, bool filled, uint32_t rx, uint32_t ry, uint32_t raw) {
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  // The corners are swapped into order first, so the differences are not negative. Halving keeps
  // opposite corners from overlapping: columns 0..9 allow a radius of at most 4.
  rx = std::min<uint32_t>(rx, static_cast<uint32_t>(x1 - x0) / 2);
  ry = std::min<uint32_t>(ry, static_cast<uint32_t>(y1 - y0) / 2);
  // The fast path needs square corners, 16 bpp, an even start and a rectangle covering the full
  // clipped width, because only then are the rows one unbroken run in memory. Outlines must still
  // go through span_shape.
  if (filled && (rx == 0 || ry == 0) && canvas_.bpp == 2 && (canvas_.start & 1) == 0 && clip_.x0 == 0 &&
      clip_.x1 == static_cast<int>(canvas_.width) && x0 <= 0 && x1 >= clip_.x1 - 1) {
    // Whole canvas rows: one run over consecutive rows.
    const int64_t ya = std::max<int64_t>(y0, clip_.y0), yb = std::min<int64_t>(y1, clip_.y1 - 1);
    if (ya > yb) return;
    const uint64_t n = static_cast<uint64_t>(yb - ya + 1) * canvas_.width;
    drawn_ += n;
    std::fill_n(sdram_.get() + ((canvas_.start + static_cast<uint32_t>(ya) * canvas_.width * 2u) >> 1), n,
                static_cast<uint16_t>(raw));
    return;
  }
  auto span = [&](int64_t y) -> SpanR {
    if (y < y0 || y > y1) return kEmpty;
    int64_t inset = 0;
    if (rx > 0 && ry > 0) {
      // The distance passed to ellipse_extent stays within 1..ry, as it requires. With both radii
      // 2, the top row has distance 2 and extent 1, so it is inset by 1; the next row has extent 2
      // and no inset.
      if (y < int64_t(y0) + ry) {
        inset = int64_t(rx) - ellipse_extent(rx, ry, static_cast<uint32_t>(int64_t(y0) + ry - y));
      } else if (y > int64_t(y1) - ry) {
        inset = int64_t(rx) - ellipse_extent(rx, ry, static_cast<uint32_t>(y - (int64_t(y1) - ry)));
      }
    }
    return SpanR{x0 + inset, x1 - inset};
  };
  span_shape(std::max<int64_t>(y0, clip_.y0), std::min<int64_t>(y1, clip_.y1 - 1), span, filled,
             [&](int64_t y, int64_t l, int64_t r) { canvas_span(y, l, r, raw); });
}

// ---------------------------------------------------------------- text engine

void Qx560::text_write(uint16_t v) {
  // In this mode a code may arrive whole in one write or as two bytes. A whole code discards a
  // waiting first byte. In other modes only the low byte is used.
  if ((r_[0xCC] >> 6) == 2) {
    if (v > 0xFF) {
      udc_high_ = -1;
      text_char(v);
      return;
    }
    // Tested before the check for a first byte, so that a second byte of 0x80 or more completes
    // the pair: 0x81 then 0x90 prints 0x8190 once.
    if (udc_high_ >= 0) {
      const uint32_t code = static_cast<uint32_t>(udc_high_) << 8 | v;
      udc_high_ = -1;
      text_char(code);
      return;
    }
    if (v >= 0x80) {
      udc_high_ = v;
      return;
    }
  }
  text_char(v & 0xFFu);
}

void Qx560::text_char(uint32_t code) {
  if (port_dirty_) recompute_port();
  static const int kW[4] = {8, 12, 16, 8}, kH[4] = {16, 24, 32, 16};
  const int size = (r_[0xCC] >> 4) & 3;
  int gw = kW[size];
  const int gh = kH[size];
  int bpr = gw > 8 ? 2 : 1;
  const uint8_t* rom = nullptr;
  bool udc = false;
  uint32_t addr = 0;
  // User-defined glyphs are square, twice the normal width, and lie one after another in SDRAM. At
  // 16 rows each takes 2 * 16 = 32 bytes, so code 0x8001 starts 32 bytes after the base address.
  if (code >= 0x8000) {
    udc = true;
    gw *= 2;
    bpr = gw / 8;
    addr = le32(0xDB) + (code - 0x8000) * static_cast<uint32_t>(bpr * gh);
  } else if ((r_[0xCC] >> 6) != 1) {
    // A code without a glyph leaves rom null. It then reads as all clear bits, so it still paints
    // background and advances the cursor.
    const uint16_t idx = cgrom::kCodeToGlyph[r_[0xCC] & 3][code & 0xFF];
    if (idx != 0xFFFF) {
      rom = size == 1 ? cgrom::kGlyphs12x24[idx] : size == 2 ? cgrom::kGlyphs16x32[idx] : cgrom::kGlyphs8x16[idx];
    }
  }
  // The leftmost pixel is the top bit of each byte. A 12-pixel row occupies two bytes. SDRAM glyph
  // addresses wrap at the end of memory.
  auto bit = [&](int r, int c) -> bool {
    const int o = r * bpr + c / 8;
    const uint8_t b = udc ? mem8()[(addr + static_cast<uint32_t>(o)) & sdram_mask_] : rom ? rom[o] : 0;
    return (b >> (7 - c % 8)) & 1;
  };
  const int ex = ((r_[0xCD] >> 2) & 3) + 1, ey = (r_[0xCD] & 3) + 1;
  const bool transparent = (r_[0xCD] & 0x40) != 0;
  int cols = gw;
  // With bit 7 clear the cell is trimmed to the rightmost set column plus one blank column, never
  // beyond the glyph width. If column 4 of 8 is the last one set, cols is 6; a blank glyph takes
  // half its width.
  if (!(r_[0xCD] & 0x80)) {
    int rmax = -1;
    for (int r = 0; r < gh; ++r)
      for (int c = gw - 1; c > rmax; --c)
        if (bit(r, c)) {
          rmax = c;
          break;
        }
    cols = rmax < 0 ? gw / 2 : std::min(gw, rmax + 2);
  }
  const int adv = cols * ex, cell_h = gh * ey;
  // Wrapping happens before drawing, so the cursor may rest past the right edge until the next
  // character. A character wider than the window is still drawn at the left edge without first
  // skipping a line.
  if (text_x_ + adv > win_x_ + win_w_ && text_x_ > win_x_) {
    text_x_ = win_x_;
    text_y_ += cell_h + r_[0xD0];
  }
  // Past the bottom, text continues at the top of the window; nothing scrolls. The second test
  // lets a cell taller than the window stay at the top.
  if (text_y_ + cell_h > win_y_ + win_h_ && text_y_ > win_y_) text_y_ = win_y_;
  const uint32_t fg = canvas_raw(fg_rgb()), bg = canvas_raw(bg_rgb());
  drawn_ = 0;
  for (int r = 0; r < gh; ++r) {
    for (int k = 0; k < ey; ++k) {
      const int64_t y = int64_t(text_y_) + r * ey + k;
      if (y < clip_.y0 || y >= clip_.y1) continue;
      for (int c = 0; c < cols; ++c) {
        const int64_t x = int64_t(text_x_) + c * ex;
        if (bit(r, c)) {
          canvas_span(y, x, x + ex - 1, fg);
        } else if (!transparent) {
          canvas_span(y, x, x + ex - 1, bg);
        }
      }
    }
  }
  text_x_ = (text_x_ + adv + r_[0xD1]) & 0xFFFF;
  text_y_ &= 0xFFFF;
  ++chars_;
  // Busy time follows the full cell area, not drawn_, so clipped and transparent pixels cost the
  // same as painted ones.
  set_busy(static_cast<uint64_t>(adv) * static_cast<uint64_t>(cell_h));
}

// ---------------------------------------------------------------- block transfers

uint32_t Qx560::img_read(const Image& im, uint32_t x, uint32_t y) const {
  const uint64_t a = uint64_t(im.start) + (uint64_t(y) * im.width + x) * uint64_t(im.bpp);
  return mem_read(static_cast<uint32_t>(a & sdram_mask_), im.bpp);
}

// Keeps host-fed pixels inside the destination. Without it, x beyond the width would land in the
// next row, and an address past the end of SDRAM would wrap to its start in img_write.
bool Qx560::dest_ok(uint32_t x, uint32_t y) const {
  if (x >= bte_d_.width) return false;
  const uint64_t end = uint64_t(bte_d_.start) + (uint64_t(y) * bte_d_.width + x + 1) * uint64_t(bte_d_.bpp);
  return end <= sdram_size_;
}

void Qx560::img_write(const Image& im, uint32_t x, uint32_t y, uint32_t raw) {
  const uint64_t a = uint64_t(im.start) + (uint64_t(y) * im.width + x) * uint64_t(im.bpp);
  mem_write(static_cast<uint32_t>(a & sdram_mask_), im.bpp, raw);
}

// Returns source 1 as 0xRRGGBB whatever its format. The register alpha is the default, which
// formats 4 and 5 replace with one held in the pixel. Format 3 is a constant colour and reads no
// memory; its registers overlap the start address used by the others.
uint32_t Qx560::s1_rgb(uint32_t x, uint32_t y, uint32_t* alpha) const {
  if (alpha) *alpha = r_[0xB5];
  switch (bte_s1fmt_) {
    case 3: return uint32_t(r_[0x9D]) << 16 | uint32_t(r_[0x9E]) << 8 | r_[0x9F];
    case 0: return rgb_from332(img_read(bte_s1_, x, y));
    case 2: return img_read(bte_s1_, x, y);
    case 4: {
      const uint32_t v = img_read(bte_s1_, x, y);
      if (alpha) *alpha = v >> 8;
      return rgb_from332(v & 0xFF);
    }
    case 5: {
      const uint32_t v = img_read(bte_s1_, x, y);
      // Multiplying by 17 spreads 4 bits over 8, so 15 becomes 255. Pixel 0x8F00 gives alpha 136
      // and colour 0xFF0000.
      if (alpha) *alpha = ((v >> 12) & 15) * 17;
      return (((v >> 8) & 15) * 17) << 16 | (((v >> 4) & 15) * 17) << 8 | ((v & 15) * 17);
    }
    default: return rgb_from565(img_read(bte_s1_, x, y));
  }
}

// Latches geometry and formats, then either runs a memory transfer to completion or arms a
// host-fed one that bte_host_word carries on. The foreground and background colours are not
// latched; they are read again for each host word that needs them.
void Qx560::bte_start() {
  const uint8_t op = r_[0x91] & 15;
  bte_op_ = op;
  bte_rop_ = r_[0x91] >> 4;
  bte_w_ = le16(0xB1);
  bte_h_ = le16(0xB3);
  bte_s0_ = Image{le32(0x93) & sdram_mask_, le16(0x97), depth_bpp((r_[0x92] >> 5) & 3)};
  bte_s0x_ = le16(0x99);
  bte_s0y_ = le16(0x9B);
  bte_s1fmt_ = (r_[0x92] >> 2) & 7;
  static const int kS1Bpp[8] = {1, 2, 3, 2, 2, 2, 2, 2};
  bte_s1_ = Image{le32(0x9D) & sdram_mask_, le16(0xA1), kS1Bpp[bte_s1fmt_]};
  bte_s1x_ = le16(0xA3);
  bte_s1y_ = le16(0xA5);
  bte_d_ = Image{le32(0xA7) & sdram_mask_, le16(0xAB), depth_bpp(r_[0x92] & 3)};
  bte_dx_ = le16(0xAD);
  bte_dy_ = le16(0xAF);
  ++transfers_;
  switch (op) {
    case 0:
    case 4:
      bte_pix_per_unit_ = 1;
      // A 24-bit host pixel takes two 16-bit words.
      bte_units_per_row_ = bte_w_ * (bte_s0_.bpp == 3 ? 2u : 1u);
      break;
    case 8:
    case 9:
      // For colour expansion the upper nibble is not a raster operation but the first bit to use,
      // so a value of 7 means 8 pixels per word.
      bte_pix_per_unit_ = std::min<uint32_t>(bte_rop_, 15) + 1;
      bte_units_per_row_ = bte_w_ / bte_pix_per_unit_;
      break;
    default:
      bte_run_memory();
      return;
  }
  bte_words_total_ = uint64_t(bte_units_per_row_) * bte_h_;
  bte_words_done_ = 0;
  bte_pixels_ = 0;
  // An empty window ends here. This also ensures that bte_host_word is not armed with zero units
  // per row, by which it divides.
  if (bte_words_total_ == 0) {
    bte_finish(0);
    return;
  }
  bte_host_ = true;
  port_dirty_ = true;
}

void Qx560::bte_finish(uint64_t pixels) {
  set_busy(pixels);
  bte_busy_until_ = busy_until_;
}

// The position comes only from the running word count: with 4 units per row, word 5 is row 1, unit
// 1. Pixels that are rejected still consume their words, so the host must send the full total to
// end the transfer.
void Qx560::bte_host_word(uint16_t v) {
  const uint64_t w = bte_words_done_++;
  const uint32_t row = static_cast<uint32_t>(w / bte_units_per_row_);
  const uint32_t unit = static_cast<uint32_t>(w % bte_units_per_row_);
  const int dbpp = bte_d_.bpp;
  if (bte_op_ == 0 || bte_op_ == 4) {
    uint32_t rgb = 0, col = unit;
    bool have = true;
    if (bte_s0_.bpp == 3) {
      col = unit / 2;
      // The first word holds the low 16 bits and the second the red byte: 0x2233 then 0x0011 gives
      // 0x112233.
      if ((unit & 1) == 0) {
        bte_pending_word_ = v;
        have = false;
      } else {
        rgb = uint32_t(v & 0xFF) << 16 | bte_pending_word_;
      }
    } else {
      rgb = raw_to_rgb(bte_s0_.bpp == 1 ? (v & 0xFFu) : v, bte_s0_.bpp);
    }
    if (have) {
      // The key is compared at the source depth, so a 24-bit background colour matches pixels that
      // have already lost their low bits.
      const bool keyed = bte_op_ == 4 && rgb_to_raw(rgb, bte_s0_.bpp) == rgb_to_raw(bg_rgb(), bte_s0_.bpp);
      const uint32_t x = bte_dx_ + col, y = bte_dy_ + row;
      if (!keyed && dest_ok(x, y)) {
        uint32_t out = rgb_to_raw(rgb, dbpp);
        if (bte_op_ == 0) {
          // The second operand comes from source 1, not from the pixel being overwritten.
          const uint32_t d = rgb_to_raw(s1_rgb(bte_s1x_ + col, bte_s1y_ + row, nullptr), dbpp);
          out = rop_apply(bte_rop_, out, d, depth_mask(dbpp));
        }
        img_write(bte_d_, x, y, out);
        ++bte_pixels_;
      }
    }
  } else {
    // Bits are taken from bit n downwards, so the highest one used is the leftmost pixel.
    // Operation 9 leaves clear bits unpainted.
    const uint32_t n = bte_pix_per_unit_ - 1;
    const uint32_t fg = rgb_to_raw(fg_rgb(), dbpp), bg = rgb_to_raw(bg_rgb(), dbpp);
    for (uint32_t k = 0; k <= n; ++k) {
      const bool set = (v >> (n - k)) & 1;
      if (!set && bte_op_ == 9) continue;
      const uint32_t x = bte_dx_ + unit * bte_pix_per_unit_ + k, y = bte_dy_ + row;
      if (!dest_ok(x, y)) continue;
      img_write(bte_d_, x, y, set ? fg : bg);
      ++bte_pixels_;
    }
  }
  if (bte_words_done_ >= bte_words_total_) {
    bte_host_ = false;
    port_dirty_ = true;
    bte_finish(bte_pixels_);
  }
}

void Qx560::bte_run_memory() {
  const uint8_t op = bte_op_;
  if (op == 1 || op == 3 || op == 11 || op == 13) {
    bte_finish(0);
    return;
  }
  const int dbpp = bte_d_.bpp;
  // The test before the subtraction prevents an unsigned wrap when the window starts beyond the
  // row. Trimming columns and rows here replaces the check per pixel that host transfers make.
  const uint32_t cols = bte_d_.width > bte_dx_ ? std::min(bte_w_, bte_d_.width - bte_dx_) : 0;
  const uint64_t row_bytes = uint64_t(bte_d_.width) * uint64_t(dbpp);
  const uint64_t rows_in = row_bytes ? (sdram_size_ - bte_d_.start) / row_bytes : 0;
  const uint32_t rows = rows_in > bte_dy_ ? static_cast<uint32_t>(std::min<uint64_t>(bte_h_, rows_in - bte_dy_)) : 0;
  const uint32_t mask = depth_mask(dbpp);
  const uint32_t fg = rgb_to_raw(fg_rgb(), dbpp), bg = rgb_to_raw(bg_rgb(), dbpp);
  const uint32_t key0 = rgb_to_raw(bg_rgb(), bte_s0_.bpp);
  const uint32_t pat = (r_[0x90] & 1) ? 16 : 8;
  const uint32_t unit_bits = static_cast<uint32_t>(bte_s0_.bpp) * 8;
  // The first bit cannot lie above the source unit of 8, 16 or 24 bits. Source rows are rounded up
  // to whole units: a width of 20 at 8 pixels per unit takes 3 units.
  const uint32_t n = std::min<uint32_t>(bte_rop_, unit_bits - 1), ppu = n + 1;
  const uint64_t units_per_row = (uint64_t(bte_s0_.width) + ppu - 1) / ppu;
  uint64_t pixels = 0;
  // Pixels are read and written one at a time, top to bottom and left to right, so a source
  // overlapping the destination can read pixels already changed by this transfer.
  for (uint32_t r = 0; r < rows; ++r) {
    const uint32_t y = bte_dy_ + r;
    for (uint32_t c = 0; c < cols; ++c) {
      const uint32_t x = bte_dx_ + c;
      uint32_t out = 0;
      switch (op) {
        case 2: {
          const uint32_t s = rgb_to_raw(raw_to_rgb(img_read(bte_s0_, bte_s0x_ + c, bte_s0y_ + r), bte_s0_.bpp), dbpp);
          const uint32_t d = rgb_to_raw(s1_rgb(bte_s1x_ + c, bte_s1y_ + r, nullptr), dbpp);
          out = rop_apply(bte_rop_, s, d, mask);
          break;
        }
        case 5: {
          const uint32_t s = img_read(bte_s0_, bte_s0x_ + c, bte_s0y_ + r);
          // Here continue belongs to the column loop, so a keyed pixel skips both the write and
          // the count.
          if (s == key0) continue;
          out = rgb_to_raw(raw_to_rgb(s, bte_s0_.bpp), dbpp);
          break;
        }
        case 6:
        case 7: {
          // The pattern repeats from the window's corner, not from fixed canvas positions, so
          // moving the window moves the pattern with it.
          const uint32_t s = img_read(bte_s0_, bte_s0x_ + c % pat, bte_s0y_ + r % pat);
          if (op == 7 && s == key0) continue;
          // Unlike operation 2, the pattern fills combine with the existing destination pixel.
          const uint32_t d = img_read(bte_d_, x, y);
          out = rop_apply(bte_rop_, rgb_to_raw(raw_to_rgb(s, bte_s0_.bpp), dbpp), d, mask);
          break;
        }
        case 10: {
          uint32_t a = 0;
          const uint32_t s1 = s1_rgb(bte_s1x_ + c, bte_s1y_ + r, &a);
          const uint32_t s0 = raw_to_rgb(img_read(bte_s0_, bte_s0x_ + c, bte_s0y_ + r), bte_s0_.bpp);
          out = rgb_to_raw(blend(s0, s1, std::min<uint32_t>(a, 255)), dbpp);
          break;
        }
        case 12: out = fg; break;
        default: {  // 14, 15: colour expansion of an SDRAM source
          // Source x counts bits, not memory units. With n = 7, k = 10 selects unit 1 and bit 7 -
          // 2 = 5.
          const uint64_t k = uint64_t(bte_s0x_) + c;
          const uint64_t a = uint64_t(bte_s0_.start) +
                             ((uint64_t(bte_s0y_) + r) * units_per_row + k / ppu) * uint64_t(bte_s0_.bpp);
          const uint32_t unit = mem_read(static_cast<uint32_t>(a & sdram_mask_), bte_s0_.bpp);
          const bool set = (unit >> (n - k % ppu)) & 1;
          if (!set && op == 15) continue;
          out = set ? fg : bg;
          break;
        }
      }
      img_write(bte_d_, x, y, out);
      ++pixels;
    }
  }
  // The engine visits every pixel of the window, written or left out.
  bte_finish(std::max<uint64_t>(pixels, uint64_t(rows) * cols));
}

}  // namespace vb
