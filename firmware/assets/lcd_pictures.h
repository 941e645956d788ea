// Pictures in flash: raw RGB565, two bytes a pixel, high byte first, rows top
// to bottom, no header.
#pragma once

// 800 x 480: the picture of the 1024x600 module's test sequence.
extern const unsigned char gImage_smarthome800480[768000];
// 480 x 272: the picture of the 480x272 module's test sequence.
extern const unsigned char gImage_home480272[261120];
