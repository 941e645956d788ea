// RGB images, PNG files and exact image comparison for tests.
//
// compare_with_reference() is the check behind every golden-image test: the
// picture must match the reference PNG pixel for pixel. A mismatch names the
// first wrong pixel (top row first, left to right) and writes a difference
// image; a missing reference is a failure, not a pass. With UPDATE_REFS=1 in
// the environment the picture is written as the new reference instead (then
// look at it before committing it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vb {

// 8-bit RGB, rows top down, 3 bytes a pixel.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;

  RgbImage() = default;
  RgbImage(int w, int h) : width(w), height(h), rgb(static_cast<size_t>(w) * static_cast<size_t>(h) * 3, 0) {}
  // 0xRRGGBB of pixel (x, y); the caller keeps (x, y) inside the image.
  uint32_t get(int x, int y) const {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  void set(int x, int y, uint32_t c) {
    uint8_t* p = &rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
    p[0] = static_cast<uint8_t>(c >> 16);
    p[1] = static_cast<uint8_t>(c >> 8);
    p[2] = static_cast<uint8_t>(c);
  }
};

// Writes an 8-bit RGB PNG, fast (deflate's fastest level, no row filters:
// files of flat panels stay small). On failure returns false, removes what it
// wrote and, if `error` is given, gives a reason.
bool write_png(const std::string& path, const RgbImage& img, std::string* error = nullptr);
// Reads any PNG as 8-bit RGB (alpha dropped, palette and grey expanded).
bool read_png(const std::string& path, RgbImage* img, std::string* error = nullptr);

struct ImageCompare {
  bool equal = false;
  std::string message;   // empty when equal
  int first_x = -1;      // first differing pixel, -1 when none (or sizes differ)
  int first_y = -1;
  uint64_t differing = 0;  // number of differing pixels
};

// Pixel-exact comparison of two images in memory.
ImageCompare compare_images(const RgbImage& actual, const RgbImage& expected);

// Difference image: matching pixels as a dimmed grey of the expected
// picture, differing pixels in pure red; sized to cover both images.
RgbImage difference_image(const RgbImage& actual, const RgbImage& expected);

// Compares `actual` with the PNG at `ref_path`. On a mismatch writes the
// difference image to `diff_path` (and the actual picture beside it, with
// "_actual" before the extension) when `diff_path` is not empty. A missing or
// unreadable reference fails. With UPDATE_REFS=1 in the environment the
// reference is (re)written from `actual` and the result is equal.
ImageCompare compare_with_reference(const RgbImage& actual, const std::string& ref_path,
                                    const std::string& diff_path);

}  // namespace vb
