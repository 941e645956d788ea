/*
 * Runs the firmware's printf through fw_vformat on the host and passes each byte to fw_fputc.
 */
#include <stdarg.h>
#include <stdio.h>

#include "fw_format.h"

int fw_fputc(int ch, FILE* f);

static void put_byte(unsigned char b, void*) { fw_fputc(b, stdout); }

int fw_printf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const int n = fw_vformat(put_byte, nullptr, fmt, ap);
  va_end(ap);
  return n;
}
