// Check image: a free-running SysTick whose wraps are counted by polling
// COUNTFLAG. SysTick runs from HCLK and is never stopped: first with a 10 us
// period (20 wraps counted), then, restarted by a write of VAL, with a 1 ms
// period (10 wraps). Each phase is framed on the console by the last byte of
// "short\r\n" or "long\r\n" and the first of the "end" line after it, and
// reports the passes of its polling loop. Last, three wraps pass unread
// (the loop watches VAL reload) and CTRL is read twice: COUNTFLAG is set
// once for all three, and the first read clears it.
#include "usart.h"

namespace {

constexpr uint32_t kCtrl = 0xE000E010u, kLoad = 0xE000E014u, kVal = 0xE000E018u;
constexpr uint32_t kEnable = 1u << 0, kClkSourceHclk = 1u << 2, kCountFlag = 1u << 16;

volatile uint32_t& reg(uint32_t a) { return *reinterpret_cast<volatile uint32_t*>(a); }

// Polls COUNTFLAG until `wraps` wraps were seen; the loop's passes.
uint32_t count_wraps(uint32_t wraps) {
  uint32_t passes = 0, seen = 0;
  while (seen < wraps) {
    ++passes;
    if (reg(kCtrl) & kCountFlag) ++seen;
  }
  return passes;
}

}  // namespace

volatile uint32_t short_passes, long_passes, flag_first, flag_second;

int main(void) {
  uart_init(115200);

  printf("short\r\n");
  reg(kLoad) = 1680u - 1u;  // 10 us at 168 MHz
  reg(kVal) = 0;
  reg(kCtrl) = kClkSourceHclk | kEnable;
  short_passes = count_wraps(20);
  printf("end: 20 wraps in %lu passes\r\n", static_cast<unsigned long>(short_passes));

  printf("long\r\n");
  reg(kLoad) = 168000u - 1u;  // 1 ms, from the next reload on
  reg(kVal) = 0;              // which comes now
  long_passes = count_wraps(10);
  printf("end: 10 wraps in %lu passes\r\n", static_cast<unsigned long>(long_passes));

  // Three wraps unread: VAL jumps up at each reload.
  uint32_t ctrl = reg(kCtrl);
  uint32_t reloads = 0, last = reg(kVal);
  while (reloads < 3) {
    const uint32_t v = reg(kVal);
    if (v > last) ++reloads;
    last = v;
  }
  flag_first = (reg(kCtrl) & kCountFlag) ? 1u : 0u;
  flag_second = (reg(kCtrl) & kCountFlag) ? 1u : 0u;
  printf("unread wraps: %lu then %lu\r\n", static_cast<unsigned long>(flag_first),
         static_cast<unsigned long>(flag_second));
  while (1) {
    ctrl = ctrl + reg(kVal);
  }
}
