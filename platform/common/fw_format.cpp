/*
 * Walks the format once, sending plain characters straight to the sink and turning number,
 * character and string conversions into a run of text that one shared tail pads and emits. The
 * output is never collected first, so no buffer limits its length, and the return value counts the
 * bytes handed to the sink.
 */
#include "fw_format.h"

#include <stdint.h>

namespace {

// Wraps the sink so that every byte sent, padding included, is counted.
struct Out {
  void (*put)(unsigned char, void*);
  void* ctx;
  int count;
  void byte(unsigned char b) {
    put(b, ctx);
    ++count;
  }
  void pad(char c, int n) {
    while (n-- > 0) byte(static_cast<unsigned char>(c));
  }
};

}  // namespace

int fw_vformat(void (*put)(unsigned char, void*), void* ctx, const char* fmt, va_list ap) {
  Out out{put, ctx, 0};
  const unsigned char* p = reinterpret_cast<const unsigned char*>(fmt);
  while (*p != 0) {
    if (*p != '%') {
      out.byte(*p++);
      continue;
    }
    ++p;
    bool left = false, zero = false;
    for (;; ++p) {
      if (*p == '-') {
        left = true;
      } else if (*p == '0') {
        zero = true;
      } else if (*p == '+' || *p == ' ' || *p == '#') {
        // accepted and ignored: no conversion of this system uses them
      } else {
        break;
      }
    }
    int width = 0;
    if (*p == '*') {
      width = va_arg(ap, int);
      ++p;
    } else {
      while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
    }
    int longs = 0;
    while (*p == 'l' || *p == 'h' || *p == 'z') {
      if (*p == 'l') ++longs;
      ++p;
    }
    const unsigned char conv = *p;
    // A format that ends inside a conversion stops here and prints nothing for it.
    if (conv == 0) break;
    ++p;
    char buf[24];
    int len = 0;
    bool negative = false;
    const char* str = nullptr;
    switch (conv) {
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X':
      case 'p': {
        uint64_t v;
        if (conv == 'p') {
          v = reinterpret_cast<uintptr_t>(va_arg(ap, void*));
        } else if (conv == 'd' || conv == 'i') {
          int64_t s = longs >= 2 ? va_arg(ap, long long) : longs == 1 ? va_arg(ap, long) : va_arg(ap, int);
          negative = s < 0;
          // Negating in unsigned arithmetic also works for the most negative value, whose
          // magnitude does not fit the signed type.
          v = negative ? static_cast<uint64_t>(0) - static_cast<uint64_t>(s) : static_cast<uint64_t>(s);
        } else {
          v = longs >= 2 ? va_arg(ap, unsigned long long)
              : longs == 1 ? va_arg(ap, unsigned long)
                           : va_arg(ap, unsigned int);
        }
        const unsigned base = (conv == 'x' || conv == 'X' || conv == 'p') ? 16 : 10;
        const char* digits = conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
        char rev[24];
        int n = 0;
        // Digits come out lowest first, hence the reversal below; the loop runs at least once so
        // that 0 prints as a digit.
        do {
          rev[n++] = digits[v % base];
          v /= base;
        } while (v != 0);
        if (negative) buf[len++] = '-';
        while (n > 0) buf[len++] = rev[--n];
        str = buf;
        break;
      }
      case 'c':
        buf[len++] = static_cast<char>(va_arg(ap, int));
        str = buf;
        break;
      case 's':
        str = va_arg(ap, const char*);
        if (str == nullptr) str = "(null)";
        while (str[len] != 0) ++len;
        break;
      case '%':
        out.byte('%');
        continue;
      default:
        // An unknown conversion is echoed as a percent sign and its letter, and no value is taken
        // for it.
        out.byte('%');
        out.byte(conv);
        continue;
    }
    // The width is a minimum: longer text is never cut.
    const int fill = width > len ? width - len : 0;
    const bool numeric = conv != 's' && conv != 'c';
    if (!left) {
      if (zero && numeric) {
        // The sign goes before the zeros: %05d with -42 has len 3 and fill 2, giving -0042.
        int i = 0;
        if (negative) out.byte(static_cast<unsigned char>(str[i++]));
        out.pad('0', fill);
        for (; i < len; ++i) out.byte(static_cast<unsigned char>(str[i]));
        continue;
      }
      out.pad(' ', fill);
    }
    for (int i = 0; i < len; ++i) out.byte(static_cast<unsigned char>(str[i]));
    if (left) out.pad(' ', fill);
  }
  return out.count;
}
