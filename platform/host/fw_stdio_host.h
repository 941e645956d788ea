// Forced into every firmware source of the host build. The firmware's own
// printf and fputc must not replace the C library's in the host process (the
// test framework and the virtual board print through it), so on the host
// they are renamed; the firmware's text is compiled unchanged.
#pragma once
#include <cstdio>
#include <stdio.h>

int fw_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int fw_fputc(int ch, FILE* f);

#define printf fw_printf
#define fputc fw_fputc
