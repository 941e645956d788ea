// Conversions from floating point to integers as the touch calibration needs
// them on every build: truncation toward zero, saturation at the limits of
// the target type, and 0 for a value that is not a number. (A plain cast of
// an out-of-range value is undefined, and chips differ in what they give.)
#pragma once
#include <stdint.h>

static inline int32_t tp_float_to_s32(float f) {
  if (f != f) return 0;
  if (f >= 2147483648.0f) return INT32_MAX;
  if (f < -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(f);
}

static inline uint32_t tp_float_to_u32(float f) {
  if (!(f > -1.0f)) return 0;  // negative (after truncation) or not a number
  if (f >= 4294967296.0f) return UINT32_MAX;
  return static_cast<uint32_t>(f);
}

static inline uint32_t tp_double_to_u32(double d) {
  if (!(d > -1.0)) return 0;
  if (d >= 4294967296.0) return UINT32_MAX;
  return static_cast<uint32_t>(d);
}
