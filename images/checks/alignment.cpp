// Check image: the accesses the M4 needs aligned whatever CCR.UNALIGN_TRP
// says. The first byte received on the console picks a case: each letter
// from 'a' runs one such instruction at an unaligned address (a function of
// its own, `unaligned_<case>`), which must end the run as a UsageFault
// UNALIGNED; 'z' runs the accesses that may be unaligned or are aligned
// and prints "aligned: ok" (or what went wrong and "aligned: FAIL").
#include <stdint.h>
#include <string.h>

#include "delay.h"
#include "usart.h"

extern "C" {

// r0: the address. Each is one instruction and a return.
#define UNALIGNED_CASE(name, insn)        \
  ".global " #name "\n"                   \
  ".type " #name ", %function\n" #name    \
  ":\n"                                   \
  "  " insn "\n"                          \
  "  bx lr\n"                             \
  ".size " #name ", .-" #name "\n"

void unaligned_a(void*);
void unaligned_b(void*);
void unaligned_c(void*);
void unaligned_d(void*);
void unaligned_e(void*);
void unaligned_f(void*);
void unaligned_g(void*);
void unaligned_h(void*);
void unaligned_i(void*);
void unaligned_j(void*);
void unaligned_k(void*);
void unaligned_l(void*);
void unaligned_m(void*);
void unaligned_n(void*);
// Runs in RAM: a copy of it is called.
void unaligned_ram(void*);
extern const uint16_t unaligned_ram_end[];
// The accesses that must not fault, from r0 (word-aligned) and r1 (odd).
uint32_t allowed(void* aligned, void* odd);

__asm__(
    ".syntax unified\n"
    ".thumb\n"
    UNALIGNED_CASE(unaligned_a, "ldmia.w r0, {r1, r2}")
    UNALIGNED_CASE(unaligned_b, "stmia r0!, {r1, r2}")
    UNALIGNED_CASE(unaligned_c, "ldmdb r0, {r1, r2}")
    UNALIGNED_CASE(unaligned_d, "ldrd r2, r3, [r0]")
    UNALIGNED_CASE(unaligned_e, "strd r2, r3, [r0, #8]")
    UNALIGNED_CASE(unaligned_f, "ldrex r1, [r0]")
    UNALIGNED_CASE(unaligned_g, "strex r2, r1, [r0]")
    UNALIGNED_CASE(unaligned_h, "ldrexh r1, [r0]")
    UNALIGNED_CASE(unaligned_i, "strexh r2, r1, [r0]")
    UNALIGNED_CASE(unaligned_j, "vldr s0, [r0]")
    UNALIGNED_CASE(unaligned_k, "vstr s0, [r0, #4]")
    UNALIGNED_CASE(unaligned_l, "vldmia r0, {s0-s1}")
    UNALIGNED_CASE(unaligned_m, "vstmdb r0!, {s0-s1}")
    // Inside an IT block whose condition holds.
    UNALIGNED_CASE(unaligned_n, "cmp r0, r0\n it eq\n ldrdeq r2, r3, [r0]")
    ".global unaligned_ram\n"
    ".type unaligned_ram, %function\n"
    "unaligned_ram:\n"
    "  ldrd r2, r3, [r0]\n"
    "  bx lr\n"
    ".global unaligned_ram_end\n"
    "unaligned_ram_end:\n"
    ".size unaligned_ram, .-unaligned_ram\n"

    ".global allowed\n"
    ".type allowed, %function\n"
    "allowed:\n"
    "  push {r4-r7, lr}\n"
    "  vpush {s16-s17}\n"
    // Single loads and stores may be unaligned (CCR.UNALIGN_TRP clear).
    "  ldr r2, [r1]\n"
    "  str r2, [r1, #4]\n"
    "  ldrh r3, [r1]\n"
    "  strh r3, [r1, #2]\n"
    // The same instructions that must be aligned, aligned.
    "  ldm r0, {r2, r3}\n"
    "  stmdb r0, {r2, r3}\n"
    "  ldrd r2, r3, [r0]\n"
    "  strd r2, r3, [r0, #8]\n"
    "  vldr s0, [r0]\n"
    "  vstmia r0, {s0-s1}\n"
    "  ldrex r2, [r0]\n"
    "  strex r3, r2, [r0]\n"
    // Byte exclusives take any address; halfword ones an even one.
    "  ldrexb r2, [r1]\n"
    "  strexb r3, r2, [r1]\n"
    "  sub r4, r1, #1\n"
    "  ldrexh r2, [r4]\n"
    "  clrex\n"
    // From SP, always aligned.
    "  sub sp, #16\n"
    "  strd r2, r3, [sp]\n"
    "  ldm sp, {r4, r5}\n"
    "  add sp, #16\n"
    // Skipped by its IT block: no access, no fault.
    "  cmp r0, r1\n"
    "  it eq\n"
    "  ldrdeq r2, r3, [r1]\n"
    "  vpop {s16-s17}\n"
    "  movs r0, #1\n"
    "  pop {r4-r7, pc}\n"
    ".size allowed, .-allowed\n");

}  // extern "C"

namespace {

uint32_t buf[16] __attribute__((aligned(8)));
uint16_t ram_code[16] __attribute__((aligned(4)));

char* at(unsigned off) { return reinterpret_cast<char*>(buf) + off; }

}  // namespace

int main(void) {
  delay_init(168);
  uart_init(115200);
  printf("pick a case\r\n");
  while ((USART_RX_STA & 0x3FFF) == 0) delay_ms(1);
  const char c = static_cast<char>(USART_RX_BUF[0]);
  printf("case %c\r\n", c);
  // Halfword-aligned (bit 1) for the word accesses, odd for the halfword
  // exclusives; in the middle of the buffer, so decrementing forms stay
  // inside it.
  void (*const cases[])(void*) = {unaligned_a, unaligned_b, unaligned_c, unaligned_d, unaligned_e,
                                  unaligned_f, unaligned_g, unaligned_h, unaligned_i, unaligned_j,
                                  unaligned_k, unaligned_l, unaligned_m, unaligned_n};
  if (c >= 'a' && c < 'a' + static_cast<int>(sizeof cases / sizeof cases[0])) {
    cases[c - 'a'](at(c == 'h' || c == 'i' ? 33 : 34));
  } else if (c == 'r') {
    const size_t bytes = reinterpret_cast<uintptr_t>(unaligned_ram_end) -
                         (reinterpret_cast<uintptr_t>(unaligned_ram) & ~uintptr_t(1));
    memcpy(ram_code, reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(unaligned_ram) & ~uintptr_t(1)), bytes);
    __asm volatile("dsb\n isb" ::: "memory");
    reinterpret_cast<void (*)(void*)>(reinterpret_cast<uintptr_t>(ram_code) | 1u)(at(34));
  } else if (c == 'z') {
    const uint32_t r = allowed(at(32), at(17));
    printf("aligned: %s\r\n", r == 1 ? "ok" : "FAIL");
  }
  printf("done\r\n");
  while (1) delay_ms(10);
}
