/*
 * Writes and reads RGB images as PNG files through libpng and compares rendered images with stored
 * references. compare_with_reference() ties the parts together: it reads the reference, compares
 * the pixels, and on a mismatch writes a difference image and the actual image next to it. With
 * UPDATE_REFS set to 1 it stores the actual image as the new reference instead of comparing.
 * Failures come back as return values and message text.
 */
#include "vboard/png.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vb {

namespace {

// A fixed buffer in place of a string: the message must survive a longjmp, which does not run
// destructors properly.
struct PngWriteError {
  char message[192];
};

// libpng requires that an error handler does not return, so the text is copied first and control
// then jumps back to the setjmp in encode_rgb().
void on_png_error(png_structp png, png_const_charp msg) {
  auto* e = static_cast<PngWriteError*>(png_get_error_ptr(png));
  std::snprintf(e->message, sizeof e->message, "%s", msg);
  png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// Encodes 8-bit RGB rows into `file`. Only plain data lives in this frame:
// libpng reports errors by longjmp back to it.
bool encode_rgb(FILE* file, const uint8_t* rgb, png_uint_32 width, png_uint_32 height, PngWriteError* e) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, e, on_png_error, on_png_warning);
  if (png == nullptr) {
    std::snprintf(e->message, sizeof e->message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(e->message, sizeof e->message, "out of memory");
    return false;
  }
  // Any libpng error in the calls below lands here. Both pointers were set before the setjmp and
  // do not change before an error can occur, so they are still valid for the cleanup.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Panels are mostly runs of one colour, which the fastest deflate level
  // packs well without row filters; the default level with adaptive
  // filtering takes several times as long for a file a third the size.
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  const size_t stride = static_cast<size_t>(width) * 3;
  for (png_uint_32 y = 0; y < height; ++y) png_write_row(png, rgb + static_cast<size_t>(y) * stride);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool write_png(const std::string& path, const RgbImage& img, std::string* error) {
  // encode_rgb() computes its row pointers from width and height alone, so a buffer of another
  // size would be read out of bounds.
  if (img.width <= 0 || img.height <= 0 ||
      img.rgb.size() != static_cast<size_t>(img.width) * static_cast<size_t>(img.height) * 3) {
    if (error) *error = "image has no pixels or a wrong buffer size";
    return false;
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    if (error) *error = std::string("cannot write ") + path + ": " + std::strerror(errno);
    return false;
  }
  PngWriteError e{};
  bool ok = encode_rgb(file, img.rgb.data(), static_cast<png_uint_32>(img.width), static_cast<png_uint_32>(img.height), &e);
  // Flushing here brings out errors of data still buffered, such as a full disk. A message the
  // encoder already left is kept, since it names the first cause.
  if (std::fflush(file) != 0 || std::ferror(file)) {
    if (ok) std::snprintf(e.message, sizeof e.message, "%s", std::strerror(errno));
    ok = false;
  }
  if (std::fclose(file) != 0 && ok) {
    std::snprintf(e.message, sizeof e.message, "%s", std::strerror(errno));
    ok = false;
  }
  if (!ok) {
    // A partly written file is removed so that it is not later taken for a valid image.
    std::remove(path.c_str());
    if (error) *error = std::string("cannot write ") + path + ": " + e.message;
  }
  return ok;
}

// Reads any PNG that libpng can convert to 8-bit RGB. The result is built in a local image, so
// *img keeps its old content on failure.
bool read_png(const std::string& path, RgbImage* img, std::string* error) {
  png_image pi;
  std::memset(&pi, 0, sizeof pi);
  pi.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&pi, path.c_str())) {
    if (error) *error = std::string("cannot read ") + path + ": " + pi.message;
    png_image_free(&pi);
    return false;
  }
  pi.format = PNG_FORMAT_RGB;
  RgbImage out(static_cast<int>(pi.width), static_cast<int>(pi.height));
  // Composite any alpha over black so the result is defined.
  png_color black{0, 0, 0};
  // A row stride of 0 tells libpng that the rows are packed without gaps, which is how write_png()
  // reads the same buffer.
  if (!png_image_finish_read(&pi, &black, out.rgb.data(), 0, nullptr)) {
    if (error) *error = std::string("cannot decode ") + path + ": " + pi.message;
    png_image_free(&pi);
    return false;
  }
  png_image_free(&pi);
  *img = std::move(out);
  return true;
}

ImageCompare compare_images(const RgbImage& actual, const RgbImage& expected) {
  ImageCompare r;
  char buf[256];
  if (actual.width != expected.width || actual.height != expected.height) {
    std::snprintf(buf, sizeof buf, "size differs: actual %dx%d, expected %dx%d", actual.width, actual.height,
                  expected.width, expected.height);
    r.message = buf;
    // With different sizes no pixels are compared; the count is the area that covers both images.
    // Sizes 100x50 and 80x60 give 100 * 60 = 6000.
    const int w = actual.width > expected.width ? actual.width : expected.width;
    const int h = actual.height > expected.height ? actual.height : expected.height;
    r.differing = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
    return r;
  }
  for (int y = 0; y < actual.height; ++y) {
    for (int x = 0; x < actual.width; ++x) {
      if (actual.get(x, y) != expected.get(x, y)) {
        // The scan runs row by row, so the position kept is the topmost wrong pixel, and the
        // leftmost in its row.
        if (r.differing == 0) {
          r.first_x = x;
          r.first_y = y;
        }
        ++r.differing;
      }
    }
  }
  if (r.differing == 0) {
    r.equal = true;
    return r;
  }
  std::snprintf(buf, sizeof buf, "first wrong pixel at (%d, %d): actual 0x%06X, expected 0x%06X; %llu pixel(s) differ",
                r.first_x, r.first_y, actual.get(r.first_x, r.first_y), expected.get(r.first_x, r.first_y),
                static_cast<unsigned long long>(r.differing));
  r.message = buf;
  return r;
}

// Covers the larger of both widths and heights. Differing pixels, and those only one image has,
// become pure red.
RgbImage difference_image(const RgbImage& actual, const RgbImage& expected) {
  const int w = actual.width > expected.width ? actual.width : expected.width;
  const int h = actual.height > expected.height ? actual.height : expected.height;
  RgbImage d(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool in_a = x < actual.width && y < actual.height;
      const bool in_e = x < expected.width && y < expected.height;
      if (in_a && in_e && actual.get(x, y) == expected.get(x, y)) {
        const uint32_t c = expected.get(x, y);
        const uint32_t grey = ((c >> 16 & 0xFF) * 30 + (c >> 8 & 0xFF) * 59 + (c & 0xFF) * 11) / 100;
        // Equal pixels turn into a dim grey between 64 (black) and 64 + 255 / 4 = 127 (white), so
        // the red stands out while the picture stays recognisable.
        const uint32_t g = 64 + grey / 4;
        d.set(x, y, g << 16 | g << 8 | g);
      } else {
        d.set(x, y, 0xFF0000);
      }
    }
  }
  return d;
}

ImageCompare compare_with_reference(const RgbImage& actual, const std::string& ref_path,
                                    const std::string& diff_path) {
  const char* upd = std::getenv("UPDATE_REFS");
  // Only the exact value "1" switches to updating; any other value compares as usual.
  if (upd != nullptr && std::strcmp(upd, "1") == 0) {
    ImageCompare r;
    std::string err;
    if (!write_png(ref_path, actual, &err)) {
      r.message = "UPDATE_REFS=1: " + err;
      return r;
    }
    r.equal = true;
    return r;
  }
  RgbImage expected;
  std::string err;
  if (!read_png(ref_path, &expected, &err)) {
    ImageCompare r;
    r.message = "reference missing or unreadable (" + err + "); run with UPDATE_REFS=1 to create it";
    return r;
  }
  ImageCompare r = compare_images(actual, expected);
  if (!r.equal && !diff_path.empty()) {
    std::string werr;
    if (write_png(diff_path, difference_image(actual, expected), &werr)) {
      r.message += "; difference image: " + diff_path;
    } else {
      r.message += "; " + werr;
    }
    std::string act = diff_path;
    const size_t dot = act.rfind('.');
    // Puts the suffix before the extension: out.png becomes out_actual.png. A name without a dot
    // gets it at the end.
    act.insert(dot == std::string::npos ? act.size() : dot, "_actual");
    // This copy is an extra; if it cannot be written, the comparison result and its message stay
    // the same.
    write_png(act, actual, nullptr);
  }
  return r;
}

}  // namespace vb
