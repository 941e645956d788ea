// Draws the test application's picture: a small "smart home" scene (status
// bar, sky with sun and clouds, a house on a lawn with a tree, and a row of
// control tiles) at any size, written as raw RGB565, high byte first, rows
// top to bottom. The scene is pure arithmetic, so every run gives the same
// bytes. The top-left pixel is the red of the status bar.
//
// usage: picture_gen <width> <height> <out.bin>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Rgb {
  int r, g, b;
};

int W, H;
std::vector<Rgb> img;

Rgb mix(Rgb a, Rgb b, double t) {
  return {static_cast<int>(a.r + (b.r - a.r) * t), static_cast<int>(a.g + (b.g - a.g) * t),
          static_cast<int>(a.b + (b.b - a.b) * t)};
}
void put(int x, int y, Rgb c) {
  if (x >= 0 && y >= 0 && x < W && y < H) img[static_cast<size_t>(y) * W + x] = c;
}
// Scene coordinates are given on an 800 x 480 canvas and scaled.
int sx(double x) { return static_cast<int>(std::lround(x * W / 800.0)); }
int sy(double y) { return static_cast<int>(std::lround(y * H / 480.0)); }

void rect(double x0, double y0, double x1, double y1, Rgb c) {
  for (int y = sy(y0); y < sy(y1); ++y)
    for (int x = sx(x0); x < sx(x1); ++x) put(x, y, c);
}
void ellipse(double cx, double cy, double rx, double ry, Rgb c) {
  const double X = cx * W / 800.0, Y = cy * H / 480.0, RX = rx * W / 800.0, RY = ry * H / 480.0;
  for (int y = static_cast<int>(Y - RY) - 1; y <= static_cast<int>(Y + RY) + 1; ++y)
    for (int x = static_cast<int>(X - RX) - 1; x <= static_cast<int>(X + RX) + 1; ++x) {
      const double dx = (x + 0.5 - X) / RX, dy = (y + 0.5 - Y) / RY;
      if (dx * dx + dy * dy <= 1.0) put(x, y, c);
    }
}
void triangle(double x0, double y0, double x1, double y1, double x2, double y2, Rgb c) {
  auto edge = [](double ax, double ay, double bx, double by, double px, double py) {
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
  };
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const double px = (x + 0.5) * 800.0 / W, py = (y + 0.5) * 480.0 / H;
      const double e0 = edge(x0, y0, x1, y1, px, py), e1 = edge(x1, y1, x2, y2, px, py),
                   e2 = edge(x2, y2, x0, y0, px, py);
      if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0)) put(x, y, c);
    }
}
void rounded(double x0, double y0, double x1, double y1, double r, Rgb c) {
  rect(x0 + r, y0, x1 - r, y1, c);
  rect(x0, y0 + r, x1, y1 - r, c);
  ellipse(x0 + r, y0 + r, r, r, c);
  ellipse(x1 - r, y0 + r, r, r, c);
  ellipse(x0 + r, y1 - r, r, r, c);
  ellipse(x1 - r, y1 - r, r, r, c);
}

void scene() {
  const Rgb red{255, 0, 0}, white{255, 255, 255};
  // Sky gradient and lawn.
  for (int y = 0; y < H; ++y) {
    const double t = static_cast<double>(y) / H;
    const Rgb c = y < sy(300) ? mix(Rgb{40, 110, 220}, Rgb{170, 215, 255}, t / 0.625)
                              : mix(Rgb{70, 170, 60}, Rgb{30, 110, 35}, (t - 0.625) / 0.375);
    for (int x = 0; x < W; ++x) put(x, y, c);
  }
  // Sun with a halo, clouds.
  ellipse(660, 100, 62, 62, Rgb{255, 236, 150});
  ellipse(660, 100, 46, 46, Rgb{255, 210, 40});
  const double clouds[2][2] = {{150, 110}, {420, 80}};
  for (const auto& cl : clouds) {
    ellipse(cl[0], cl[1], 60, 24, white);
    ellipse(cl[0] - 35, cl[1] + 8, 34, 18, white);
    ellipse(cl[0] + 38, cl[1] + 6, 38, 20, white);
  }
  // House: chimney, roof, walls, door, windows.
  rect(455, 150, 480, 215, Rgb{120, 60, 45});
  triangle(260, 235, 400, 130, 540, 235, Rgb{150, 35, 30});
  rect(285, 230, 515, 345, Rgb{235, 215, 175});
  rect(375, 270, 425, 345, Rgb{110, 65, 30});
  ellipse(415, 310, 4, 4, Rgb{230, 190, 60});
  for (double wx : {300.0, 445.0}) {
    rect(wx, 255, wx + 55, 305, Rgb{250, 250, 250});
    rect(wx + 4, 259, wx + 51, 301, Rgb{150, 200, 240});
    rect(wx + 26, 259, wx + 29, 301, Rgb{250, 250, 250});
    rect(wx + 4, 278, wx + 51, 281, Rgb{250, 250, 250});
  }
  // Path and tree.
  triangle(375, 345, 425, 345, 470, 400, Rgb{200, 180, 140});
  triangle(375, 345, 330, 400, 470, 400, Rgb{200, 180, 140});
  rect(135, 250, 155, 350, Rgb{100, 60, 30});
  ellipse(145, 225, 55, 50, Rgb{40, 130, 45});
  ellipse(115, 250, 35, 30, Rgb{50, 145, 50});
  ellipse(175, 250, 35, 30, Rgb{35, 120, 40});
  // Control tiles: light, temperature, lock, network.
  const Rgb tile{245, 245, 250}, ink{60, 70, 90};
  for (int i = 0; i < 4; ++i) {
    const double x0 = 40 + i * 185;
    rounded(x0, 400, x0 + 165, 470, 14, tile);
    const double cx = x0 + 40, cy = 435;
    switch (i) {
      case 0:
        ellipse(cx, cy - 6, 16, 16, Rgb{255, 200, 40});
        rect(cx - 7, cy + 10, cx + 7, cy + 20, ink);
        break;
      case 1:
        rect(cx - 5, cy - 24, cx + 5, cy + 10, ink);
        ellipse(cx, cy + 14, 11, 11, Rgb{220, 50, 40});
        rect(cx - 2, cy - 10, cx + 2, cy + 10, Rgb{220, 50, 40});
        break;
      case 2:
        ellipse(cx, cy - 8, 13, 13, ink);
        ellipse(cx, cy - 8, 8, 8, tile);
        rounded(cx - 17, cy - 6, cx + 17, cy + 22, 4, ink);
        break;
      default:
        for (int k = 3; k >= 1; --k) {
          ellipse(cx, cy + 12, 7.0 * k, 7.0 * k, k % 2 ? ink : tile);
        }
        rect(cx - 24, cy + 13, cx + 24, cy + 34, tile);
        break;
    }
    // A level bar per tile, longer for each.
    rect(x0 + 75, 428, x0 + 150, 442, Rgb{220, 225, 235});
    rect(x0 + 75, 428, x0 + 95 + 15 * i, 442, Rgb{40, 140, 230});
  }
  // Status bar: red, with a clock-like row of white blocks and a battery.
  rect(0, 0, 800, 28, red);
  for (int i = 0; i < 4; ++i) rect(20 + i * 14, 8, 30 + i * 14, 20, white);
  rect(720, 8, 770, 20, white);
  rect(770, 11, 774, 17, white);
  rect(723, 11, 755, 17, Rgb{60, 200, 80});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <width> <height> <out.bin>\n", argv[0]);
    return 2;
  }
  W = std::atoi(argv[1]);
  H = std::atoi(argv[2]);
  if (W <= 0 || H <= 0 || W > 4096 || H > 4096) {
    std::fprintf(stderr, "picture_gen: bad size %sx%s\n", argv[1], argv[2]);
    return 2;
  }
  img.assign(static_cast<size_t>(W) * H, Rgb{0, 0, 0});
  scene();
  FILE* f = std::fopen(argv[3], "wb");
  if (!f) {
    std::perror(argv[3]);
    return 1;
  }
  for (const Rgb& c : img) {
    const unsigned v = (static_cast<unsigned>(c.r >> 3) << 11) | (static_cast<unsigned>(c.g >> 2) << 5) |
                       static_cast<unsigned>(c.b >> 3);
    std::fputc(static_cast<int>(v >> 8), f);
    std::fputc(static_cast<int>(v & 0xFF), f);
  }
  if (std::fclose(f) != 0) {
    std::perror(argv[3]);
    return 1;
  }
  return 0;
}
