// Feeds one --eeprom image through what the 480x272 runner and firmware do
// with it, shared by the libFuzzer target and the corpus test of every build:
//
//   1. vb::parse_eeprom_image, as the runner reads the file: an image of at
//      most 256 bytes gives the device's 256 bytes (the rest erased, 0xFF),
//      a longer one an error that says why;
//   2. the bytes into the AT24C02 model on the EEPROM bus (PB8/PB9);
//   3. the firmware's touch module (480x272 build) reads the calibration
//      block over its software I2C bus (TP_Get_Adjdata): loaded exactly when
//      byte 53 holds the marker 0x0A, with the factors, offsets and axis
//      order the block holds;
//   4. with a loaded calibration, pen touches on the resistive panel model
//      (raw corners and the middle) are converted by TP_Scan: each pixel is
//      what the calibration's rule gives (off + fac x raw in single
//      precision, truncated, 0 below 0 and for a value that is not a number,
//      saturated above, low 16 bits);
//   5. the calibration store with the factors a fit can leave, NaN and
//      infinities included (the image's bytes 40-47 taken as two floats):
//      TP_Save_Adjdata writes their saturated scaled values, TP_Scan converts
//      with them without an undefined conversion, and TP_Get_Adjdata reads
//      back what was written.
// Bytes 40-53 are the block (xfac, yfac x 10^8 as s32, xoff, yoff, touchtype,
// marker; little-endian). A violation aborts (a finding); the conversions
// run under UBSan's float-cast-overflow check.
#pragma once

#include <cstddef>
#include <cstdint>

namespace eeprom_fuzz {

void run_one(const uint8_t* data, size_t size);

}  // namespace eeprom_fuzz
