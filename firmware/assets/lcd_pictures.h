// Pictures in flash: raw RGB565, two bytes a pixel, high byte first, rows top
// to bottom, no header.
#pragma once

// 800 x 480: the picture of the test sequence.
extern const unsigned char gImage_smarthome800480[768000];
