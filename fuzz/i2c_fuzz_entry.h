// Feeds one input of pin activity to the I2C slave engine of the models on
// both software I2C buses: the AT24C02 on the EEPROM bus (PB8 SCL, PB9 SDA)
// and the FT5206 and GT9147 on the touch bus (PB0 SCL, PF11 SDA, reset PC13),
// shared by the libFuzzer target and the corpus test of every build.
//
// The input plays the master, through the chip's GPIO registers as the
// firmware does: SCL and SDA push-pull outputs with pull-up, SDA switched to
// input to let a slave drive it. Each byte b is one operation, op = b >> 5,
// arg = b & 31:
//   0: one pin to a level: line arg % 5 (PB8, PB9, PB0, PF11, PC13), level
//      (arg / 5) & 1, in any order, at any time
//   1: SDA of bus arg & 1 to input (bit 1 set) or output
//   2: start condition on bus arg & 1
//   3: stop condition on bus arg & 1
//   4: the next input byte sent on bus arg & 1, nine clocks (SDA released for
//      the ninth)
//   5: a byte read on bus arg & 1, nine clocks (acknowledged when bit 1 is set)
//   6: board time moves on by arg ms (write cycles, controller boots)
//   7: the address byte of a device on bus arg & 1 (bits 2-1: the device, bit
//      3: read), nine clocks
// After every change of a pin the bus is checked for states no wire shows:
//   - a slave changes SDA only while SCL is low (a change while SCL is high
//     would be a start or a stop the master never made);
//   - while PC13 is held low the touch controllers leave SDA alone.
// What the slaves drive is seen whenever the master does not pull SDA low.
// A violation aborts (a finding).
#pragma once

#include <cstddef>
#include <cstdint>

namespace i2c_fuzz {

void run_one(const uint8_t* data, size_t size);

}  // namespace i2c_fuzz
