/*
 * Follows one image from parsing, through a device model filled byte by byte, into the firmware's
 * load, convert and store routines, and compares each result with a value worked out here
 * separately. The firmware keeps its state in the globals tp_dev, CMD_RDX and CMD_RDY, so run_one
 * puts these back before the first load. An oversized image or a block without its marker ends the
 * run early by a plain return, while a failed check aborts the process.
 */
#include "eeprom_fuzz_entry.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "24cxx.h"
#include "converter_pins.h"
#include "delay.h"
#include "stm32f4xx_gpio.h"
#include "stm32f4xx_rcc.h"
#include "touch.h"
#include "vboard/at24cxx_model.h"
#include "vboard/board.h"
#include "vboard/eeprom_image.h"
#include "vboard/resistive_model.h"

namespace eeprom_fuzz {

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "eeprom_fuzz: %s\n", what);
  std::abort();
}

void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

// Offsets from here: 0 xfac, 4 yfac, 8 xoff, 10 yoff, 12 touchtype, 13 marker.
constexpr int kBlock = SAVE_ADDR_BASE;

// Each byte is widened to unsigned before its shift, since a top byte of 0x80 or more shifted by
// 24 would overflow a signed int. Bytes 00 E1 F5 05 give 100000000, a factor of 1.0.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The calibration's rule for one axis, with the conversions defined for every
// float: truncation toward zero, 0 below 0 and for NaN, saturation above.
uint16_t expected_pixel(uint16_t raw, float fac, short off) {
  const float product = fac * static_cast<float>(raw);
  const float sum = product + static_cast<float>(off);
  // Written as a negation so that NaN, which fails every ordered comparison, also ends as 0. The
  // bound is -1 because sums between -1 and 0 truncate to 0 anyway.
  if (!(sum > -1.0f)) return 0;
  if (sum >= 4294967296.0f) return 0xFFFF;
  // The wide value is cut to its low 16 bits, not saturated at 65535: a sum of 65537.5 becomes
  // 65537 and then 1.
  return static_cast<uint16_t>(static_cast<uint32_t>(sum));
}

// Scales by 10^8 for storage. 2^31 is exact as a float but INT32_MAX is not, hence >= above and a
// strict < below, where -2^31 still fits. A factor of 0.5 gives 50000000; 30 gives INT32_MAX.
int32_t expected_scaled(float fac) {
  const float f = fac * 100000000.0f;
  if (f != f) return 0;
  if (f >= 2147483648.0f) return INT32_MAX;
  if (f < -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(f);
}


// One pen touch at raw converter values; returns the pixel TP_Scan made.
void scan_at(vb::ResistiveModel& panel, uint16_t ch5, uint16_t ch1, uint16_t* x, uint16_t* y) {
  // The pixel is copied out before the release, and the second scan lets the firmware see the pen
  // up before the next point.
  panel.touch(ch5, ch1);
  tp_dev.sta = 0;
  TP_Scan(0);
  *x = tp_dev.x[0];
  *y = tp_dev.y[0];
  panel.release();
  TP_Scan(0);
}

void check_conversions(vb::ResistiveModel& panel) {
  // The two values of each pair differ, so a mix-up of the axes changes the raw input of both
  // pixels.
  static const uint16_t kRaw[3][2] = {{0, 4095}, {2048, 2047}, {4095, 0}};
  for (const auto& r : kRaw) {
    uint16_t x = 0, y = 0;
    scan_at(panel, r[0], r[1], &x, &y);
    // The converter's channel 5 is X unless the axes are exchanged.
    const uint16_t rx = tp_dev.touchtype ? r[1] : r[0];
    const uint16_t ry = tp_dev.touchtype ? r[0] : r[1];
    check(x == expected_pixel(rx, tp_dev.xfac, tp_dev.xoff), "x pixel is not what the calibration gives");
    check(y == expected_pixel(ry, tp_dev.yfac, tp_dev.yoff), "y pixel is not what the calibration gives");
  }
}

}  // namespace

void run_one(const uint8_t* data, size_t size) {
  // 1. The file as the runner reads it.
  const std::string file(reinterpret_cast<const char*>(data), size);
  std::vector<uint8_t> image;
  std::string err;
  const bool ok = vb::parse_eeprom_image(file, vb::At24cxxModel::kSize, &image, &err);
  check(ok == (size <= static_cast<size_t>(vb::At24cxxModel::kSize)), "image accepted or refused against its size");
  if (!ok) {
    check(!err.empty(), "refused image without a reason");
    return;
  }
  check(image.size() == static_cast<size_t>(vb::At24cxxModel::kSize), "image is not the device's size");
  for (size_t a = 0; a < image.size(); ++a) {
    check(image[a] == (a < size ? data[a] : 0xFF), "image bytes differ from the file (or the rest is not erased)");
  }

  // 2. The device, fresh on a fresh board, holding the image.
  vb::Board& board = vb::Board::get();
  board.reset();
  board.set_time_limit(vb::ms_to_cycles(600000));
  // Initialised on the first call only, before the firmware has changed tp_dev; later inputs
  // restore from this same copy.
  static const _m_tp_dev kTpDevAtStart = tp_dev;  // the firmware's statics as at a reset
  tp_dev = kTpDevAtStart;
  // The axis commands lie outside tp_dev, so an earlier input that exchanged the axes would
  // otherwise carry over.
  CMD_RDX = 0xD0;
  CMD_RDY = 0x90;
  delay_init(168);
  set_up_converter_pins();
  auto eeprom = std::make_unique<vb::At24cxxModel>();
  auto panel = std::make_unique<vb::ResistiveModel>();
  for (size_t a = 0; a < image.size(); ++a) eeprom->set_byte(static_cast<int>(a), image[a]);

  // 3. The firmware reads the block.
  AT24CXX_Init();
  // Points into the parsed image, not the device, so it still holds the original bytes after the
  // firmware rewrites the block.
  const uint8_t* blk = &image[kBlock];
  const bool loaded = TP_Get_Adjdata() != 0;
  check(loaded == (blk[13] == 0x0A), "calibration loaded without its marker, or not loaded with it");
  if (!loaded) return;
  // Exact comparison works because the expected value takes the same steps: integer to float, then
  // one single-precision division.
  check(tp_dev.xfac == static_cast<float>(static_cast<int32_t>(le32(blk))) / 100000000.0f, "xfac differs from the block");
  check(tp_dev.yfac == static_cast<float>(static_cast<int32_t>(le32(blk + 4))) / 100000000.0f, "yfac differs from the block");
  check(tp_dev.xoff == static_cast<short>(le16(blk + 8)) && tp_dev.yoff == static_cast<short>(le16(blk + 10)),
        "offsets differ from the block");
  check(tp_dev.touchtype == blk[12], "touchtype differs from the block");
  check((CMD_RDX == 0xD0 && CMD_RDY == 0x90) == (blk[12] == 0), "axis commands do not follow touchtype");

  // 4. Touches converted with the stored calibration.
  check_conversions(*panel);

  // 5. Factors as a fit may leave them, NaN and infinities included.
  float fx, fy;
  // The four bytes read above as a scaled integer are now taken as float bits. 00 00 80 3F was
  // 1065353216, a factor of about 10.65, and is now 1.0.
  std::memcpy(&fx, blk, 4);
  std::memcpy(&fy, blk + 4, 4);
  tp_dev.xfac = fx;
  tp_dev.yfac = fy;
  check_conversions(*panel);
  TP_Save_Adjdata();
  check(static_cast<int32_t>(le32(&eeprom->memory()[kBlock])) == expected_scaled(fx), "saved xfac is not the saturated value");
  check(static_cast<int32_t>(le32(&eeprom->memory()[kBlock + 4])) == expected_scaled(fy), "saved yfac is not the saturated value");
  check(eeprom->byte(kBlock + 13) == 0x0A, "saved block without its marker");
  // Kept aside because the next step wipes tp_dev, which ensures that the values compared below
  // come from the device.
  const short xoff = tp_dev.xoff, yoff = tp_dev.yoff;
  const uint8_t touchtype = tp_dev.touchtype;
  tp_dev = kTpDevAtStart;
  check(TP_Get_Adjdata() == 1, "saved block does not load");
  // Compared with the stored integer, not with fx itself: NaN comes back as 0 and plus infinity as
  // about 21.47.
  check(tp_dev.xfac == static_cast<float>(expected_scaled(fx)) / 100000000.0f &&
            tp_dev.yfac == static_cast<float>(expected_scaled(fy)) / 100000000.0f,
        "factors read back differ from those written");
  check(tp_dev.xoff == xoff && tp_dev.yoff == yoff && tp_dev.touchtype == touchtype, "block read back differs");
}

}  // namespace eeprom_fuzz
