// Check image: the exclusive monitor under exceptions, and the core waiting
// for events and interrupts (SEV, WFE, YIELD, WFI). EXTI0 (group 2) and
// EXTI1 (group 3) are pended through the NVIC; the console's receive
// interrupt (group 1) takes the three bytes the run sends, the first one
// some 200 ms in, after the cases that must not wait. Each case prints
// "<case>: ok", or what differed and "<case>: FAIL"; then "done", and the
// image sleeps in WFI for good.
#include <stdint.h>

#include "delay.h"
#include "misc.h"
#include "usart.h"

namespace {

constexpr uint32_t kIspr0 = 0xE000E200u, kIser0 = 0xE000E100u, kIpr = 0xE000E400u;
constexpr int kExti0 = 6, kExti1 = 7, kUsart1 = 37;
constexpr uint32_t kUsart1Sr = 0x40011000u, kRxne = 1u << 5;

volatile uint32_t& reg(uint32_t a) { return *reinterpret_cast<volatile uint32_t*>(a); }
volatile uint8_t& reg8(uint32_t a) { return *reinterpret_cast<volatile uint8_t*>(a); }

void isb() { __asm volatile("dsb\n isb" ::: "memory"); }
// Pending through ISPR: taken at the ISB.
void pend(int irq) {
  reg(kIspr0) = 1u << irq;
  isb();
}

uint32_t ldrex(volatile uint32_t* p) {
  uint32_t v;
  __asm volatile("ldrex %0, [%1]" : "=r"(v) : "r"(p) : "memory");
  return v;
}
uint32_t strex(uint32_t v, volatile uint32_t* p) {
  uint32_t r;
  __asm volatile("strex %0, %2, [%1]" : "=&r"(r) : "r"(p), "r"(v) : "memory");
  return r;
}
void clrex() { __asm volatile("clrex" ::: "memory"); }
void sev() { __asm volatile("sev" ::: "memory"); }
void wfe() { __asm volatile("wfe" ::: "memory"); }
void wfi() { __asm volatile("wfi" ::: "memory"); }

unsigned received() { return USART_RX_STA & 0x3FFF; }

int fails = 0;
void expect(const char* what, uint32_t got, uint32_t want) {
  if (got == want) return;
  printf("  %s: %lu, expected %lu\r\n", what, static_cast<unsigned long>(got), static_cast<unsigned long>(want));
  ++fails;
}
void report(const char* name) {
  printf("%s: %s\r\n", name, fails == 0 ? "ok" : "FAIL");
  fails = 0;
}

}  // namespace

volatile uint32_t shared;
// What EXTI0's handler does.
enum : uint32_t { kNothing, kStoreExclusive, kLoadExclusive, kPendLowerAndWfi };
volatile uint32_t exti0_action, exti0_count, exti1_count, handler_strex;
volatile uint32_t woke_received, woke_exti1;

extern "C" void EXTI0_IRQHandler(void) {
  exti0_count = exti0_count + 1;
  switch (exti0_action) {
    case kStoreExclusive: handler_strex = strex(7, &shared); break;
    case kLoadExclusive: ldrex(&shared); break;
    case kPendLowerAndWfi:
      // EXTI1 is pending but of a worse group: it does not wake the core
      // here. The console's byte (a better group) does, and is taken.
      reg(kIspr0) = 1u << kExti1;
      isb();
      __asm volatile("wfi.w" ::: "memory");
      woke_received = received();
      woke_exti1 = exti1_count;
      break;
    default: break;
  }
}

extern "C" void EXTI1_IRQHandler(void) { exti1_count = exti1_count + 1; }

int main(void) {
  NVIC_PriorityGroupConfig(NVIC_PriorityGroup_2);
  delay_init(168);
  uart_init(115200);
  reg8(kIpr + kUsart1) = 0x40;  // group 1
  reg8(kIpr + kExti0) = 0x80;   // group 2
  reg8(kIpr + kExti1) = 0xC0;   // group 3
  reg(kIser0) = (1u << kExti0) | (1u << kExti1);
  printf("events\r\n");

  shared = 5;
  const uint32_t v = ldrex(&shared);
  expect("store-exclusive result", strex(v + 1, &shared), 0);
  expect("stored", shared, 6);
  report("exclusive pair");

  shared = 5;
  exti0_action = kNothing;
  ldrex(&shared);
  pend(kExti0);
  expect("handler ran", exti0_count, 1);
  expect("store-exclusive result", strex(9, &shared), 1);
  expect("stored", shared, 5);
  report("an interrupt between closes the monitor");

  exti0_action = kStoreExclusive;
  ldrex(&shared);
  pend(kExti0);
  expect("handler's store-exclusive result", handler_strex, 1);
  expect("stored", shared, 5);
  clrex();
  report("exception entry closes the monitor");

  exti0_action = kLoadExclusive;
  pend(kExti0);
  expect("store-exclusive result", strex(8, &shared), 1);
  expect("stored", shared, 5);
  report("exception return closes the monitor");

  exti0_action = kNothing;
  sev();
  wfe();
  expect("bytes received", received(), 0);
  report("SEV then WFE falls through");

  sev();
  wfe();  // the event register is clear now
  pend(kExti0);
  wfe();
  expect("bytes received", received(), 0);
  report("an exception sets the event register");

  __asm volatile("yield\n yield.w" ::: "memory");
  report("YIELD");

  sev();
  wfe();
  wfe();
  expect("bytes received", received(), 1);
  report("WFE sleeps until the interrupt");

  __asm volatile("cpsid i" ::: "memory");
  wfi();
  expect("bytes received with PRIMASK set", received(), 1);
  expect("RXNE", reg(kUsart1Sr) & kRxne, kRxne);
  __asm volatile("cpsie i" ::: "memory");
  isb();
  expect("bytes received after PRIMASK", received(), 2);
  report("WFI with PRIMASK set wakes without taking the interrupt");

  exti0_action = kPendLowerAndWfi;
  pend(kExti0);
  expect("bytes received when the handler woke", woke_received, 3);
  expect("EXTI1 entries when the handler woke", woke_exti1, 0);
  expect("EXTI1 entries after", exti1_count, 1);
  report("WFI in a handler wakes for a better group only");

  printf("done\r\n");
  while (1) wfi();
}
