// printf of the firmware image: formats with the shared formatter and hands
// every byte to the firmware's fputc (the console), so nothing of the C
// library's stdio is linked.
#include <stdarg.h>
#include <stdio.h>

#include "fw_format.h"

extern FILE __stdout;

static void put_byte(unsigned char b, void*) { fputc(b, &__stdout); }

extern "C" int printf(const char* __restrict fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const int n = fw_vformat(put_byte, nullptr, fmt, ap);
  va_end(ap);
  return n;
}
