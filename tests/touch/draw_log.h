// What the touch code draws, decoded from its host-bus cycles: a register
// file on the bus (the controller's selected-register protocol) that turns
// the start of each drawing-engine operation and each run of text
// characters into one entry. One-pixel lines also make a pixel map.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "vboard/standin.h"

struct DrawOp {
  enum class Kind { Line, Circle, CircleFill, SquareFill, Text };
  Kind kind;
  int a, b, c, d;    // line/fill: x1 y1 x2 y2; circle: x y r; text: x y
  unsigned colour;   // RGB565 foreground
  unsigned back;     // text: RGB565 background
  std::string text;

  std::string str() const {
    char buf[96];
    switch (kind) {
      case Kind::Line: std::snprintf(buf, sizeof buf, "line %d,%d-%d,%d %04X", a, b, c, d, colour); break;
      case Kind::Circle: std::snprintf(buf, sizeof buf, "circle %d,%d r%d %04X", a, b, c, colour); break;
      case Kind::CircleFill: std::snprintf(buf, sizeof buf, "disc %d,%d r%d %04X", a, b, c, colour); break;
      case Kind::SquareFill: std::snprintf(buf, sizeof buf, "fill %d,%d-%d,%d %04X", a, b, c, d, colour); break;
      case Kind::Text:
        std::snprintf(buf, sizeof buf, "text %d,%d %04X/%04X \"", a, b, colour, back);
        return buf + text + "\"";
    }
    return buf;
  }
};

class DrawRecorder : public vb::RegisterStandIn {
 public:
  std::vector<DrawOp> ops;

  DrawRecorder() {
    on_data_write = [this](uint8_t r, uint16_t w) { written(r, w); };
  }
  void clear() { ops.clear(); }
  // Every operation except one-pixel lines, as text.
  std::vector<std::string> shapes() const {
    std::vector<std::string> out;
    for (const DrawOp& o : ops) {
      if (o.kind == DrawOp::Kind::Line && o.a == o.c && o.b == o.d) continue;
      out.push_back(o.str());
    }
    return out;
  }
  // Pixels set by one-pixel lines: (x, y) -> colour of the last one there.
  std::map<std::pair<int, int>, unsigned> pixels() const {
    std::map<std::pair<int, int>, unsigned> px;
    for (const DrawOp& o : ops) {
      if (o.kind == DrawOp::Kind::Line && o.a == o.c && o.b == o.d) px[{o.a, o.b}] = o.colour;
    }
    return px;
  }
  size_t pixel_ops() const {
    size_t n = 0;
    for (const DrawOp& o : ops) n += (o.kind == DrawOp::Kind::Line && o.a == o.c && o.b == o.d) ? 1 : 0;
    return n;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const DrawOp& o : ops) {
      if (o.kind == DrawOp::Kind::Text) out.push_back(o.str());
    }
    return out;
  }

 private:
  int le16(int r) const { return reg[r] | reg[r + 1] << 8; }
  unsigned colour(int r) const {
    return ((reg[r] & 0xF8u) << 8) | ((reg[r + 1] & 0xFCu) << 3) | (reg[r + 2] >> 3);
  }
  void add(DrawOp::Kind k, int a, int b, int c, int d) {
    ops.push_back(DrawOp{k, a, b, c, d, colour(0xD2), 0, ""});
    text_open_ = false;
  }
  void written(uint8_t r, uint16_t w) {
    if (r >= 0x63 && r <= 0x66) text_open_ = false;
    if (r == 0x67 && (w & 0x80)) add(DrawOp::Kind::Line, le16(0x68), le16(0x6A), le16(0x6C), le16(0x6E));
    if (r == 0x76 && w == 0x80) add(DrawOp::Kind::Circle, le16(0x7B), le16(0x7D), le16(0x77), 0);
    if (r == 0x76 && w == 0xC0) add(DrawOp::Kind::CircleFill, le16(0x7B), le16(0x7D), le16(0x77), 0);
    if (r == 0x76 && w == 0xE0) add(DrawOp::Kind::SquareFill, le16(0x68), le16(0x6A), le16(0x6C), le16(0x6E));
    if (r == 0x04 && (reg[0x03] & 0x04)) {
      if (!text_open_) {
        ops.push_back(DrawOp{DrawOp::Kind::Text, le16(0x63), le16(0x65), 0, 0, colour(0xD2), colour(0xD5), ""});
        text_open_ = true;
      }
      ops.back().text += static_cast<char>(w & 0xFF);
    }
  }
  bool text_open_ = false;
};
