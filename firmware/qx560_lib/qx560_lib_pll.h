// Clock choice of the PLL set-up, apart from the register writes so that it
// can be checked for pixel rates other than the built profile's.
#pragma once

#include "sys.h"

struct QX560_Clocks {
  u8 sclk;  // pixel clock, MHz
  u8 mclk;  // memory clock, MHz
  u8 cclk;  // core clock, MHz
};

// Pixel clock: `pixel_rate` (pixel clocks per second) rounded to the nearest
// MHz, halves up. Memory and core clock: `factor` times the pixel clock.
// Then the clamps, in this order: core clock at most 100, memory clock at
// most 100, pixel clock at most 65. The products are formed wide, so a fast
// panel is clamped rather than wrapped at 8 bits.
QX560_Clocks QX560_PLL_Clocks(u32 pixel_rate, u8 factor);
