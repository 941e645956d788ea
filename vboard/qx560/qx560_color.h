// Pixel formats of the controller model: 8 bpp RGB332, 16 bpp RGB565,
// 24 bpp RGB888; conversions through 0xRRGGBB.
#pragma once

#include <cstdint>

namespace vb {
namespace qxc {

inline uint32_t rgb_from565(uint32_t v) {
  const uint32_t r5 = (v >> 11) & 31, g6 = (v >> 5) & 63, b5 = v & 31;
  return ((r5 << 3) | (r5 >> 2)) << 16 | ((g6 << 2) | (g6 >> 4)) << 8 | ((b5 << 3) | (b5 >> 2));
}
inline uint32_t rgb_from332(uint32_t v) {
  const uint32_t r3 = (v >> 5) & 7, g3 = (v >> 2) & 7, b2 = v & 3;
  return ((r3 << 5) | (r3 << 2) | (r3 >> 1)) << 16 | ((g3 << 5) | (g3 << 2) | (g3 >> 1)) << 8 | (b2 * 0x55u);
}
inline uint32_t to565(uint32_t rgb) {
  return ((rgb >> 8) & 0xF800u) | ((rgb >> 5) & 0x07E0u) | ((rgb >> 3) & 0x001Fu);
}
inline uint32_t to332(uint32_t rgb) {
  return ((rgb >> 16) & 0xE0u) | ((rgb >> 11) & 0x1Cu) | ((rgb >> 6) & 0x03u);
}
// bpp: bytes per pixel (1, 2, 3).
inline uint32_t raw_to_rgb(uint32_t raw, int bpp) {
  return bpp == 1 ? rgb_from332(raw) : bpp == 2 ? rgb_from565(raw) : (raw & 0xFFFFFFu);
}
inline uint32_t rgb_to_raw(uint32_t rgb, int bpp) {
  return bpp == 1 ? to332(rgb) : bpp == 2 ? to565(rgb) : (rgb & 0xFFFFFFu);
}
inline uint32_t depth_mask(int bpp) { return bpp == 1 ? 0xFFu : bpp == 2 ? 0xFFFFu : 0xFFFFFFu; }

}  // namespace qxc
}  // namespace vb
