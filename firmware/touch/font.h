// The touch module's ASCII bitmap glyphs, 0x20 (space, glyph 0) to 0x7E
// (glyph 94). A glyph of height `size` has size / 2 columns, left to right; a
// column takes size / 8 bytes rounded up, from the top down, the most
// significant bit of a byte being the topmost pixel. Bits below the last row
// (the low 4 bits of every second byte in the 12-pixel font) are not drawn.
#pragma once

extern const unsigned char asc2_1206[95][12];  // 6 x 12
extern const unsigned char asc2_1608[95][16];  // 8 x 16
extern const unsigned char asc2_2412[95][36];  // 12 x 24
