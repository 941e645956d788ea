// The formatter behind the firmware's printf on both builds: every byte it
// produces goes to `put`, unchanged (no CR is ever added). Conversions:
// %d %i %u %x %X %c %s %p %%, flags '-' and '0', a field width, and the
// length modifiers h, l and ll.
#pragma once
#include <stdarg.h>

int fw_vformat(void (*put)(unsigned char byte, void* ctx), void* ctx, const char* fmt, va_list ap);
