// Check image: a context switch by EXC_RETURN, as a small scheduler without
// SVC does it. Line 6's handler saves the interrupted context (the stack
// pointer at its hardware frame, EXC_RETURN, r4-r11, and s16-s31 when the
// frame is extended) and returns into the next one with that one's
// EXC_RETURN, whatever it was entered with:
//   main (main stack)  -> thread A: 0xFFFFFFF9 or 0xFFFFFFE9 in, 0xFFFFFFFD
//                         out (A's first frame, built by hand on its process
//                         stack)
//   A (uses the FPU)   -> thread B: 0xFFFFFFED in, 0xFFFFFFFD out (B has no
//                         FP context)
//   B                  -> A: 0xFFFFFFFD in, 0xFFFFFFED out (A's extended
//                         frame unstacked from A's stack)
//   ... and at the end A -> main with main's own EXC_RETURN.
// Every yield loads known values into r4-r11 (and S0, S15, S16, S31 and FPSCR
// in an FP context), pends line 6 and counts what differs once it runs again.
// Two passes: main without, then with an FP context of its own. Each pass
// prints "<pass>: switches: ok" and "<pass>: registers: ok", or what
// differed and FAIL.
#include <stdint.h>
#include <string.h>

#include "delay.h"
#include "misc.h"
#include "usart.h"

extern "C" {

struct Context {
  uint32_t sp;          // 0: at the hardware frame, on the stack EXC_RETURN names
  uint32_t exc_return;  // 4
  uint32_t r[8];        // 8: r4-r11
  uint32_t s[16];       // 40: s16-s31 (an extended frame only)
};
Context contexts[3];  // main, thread A, thread B
Context* current;
uint32_t entry_msp;  // the handler's stack pointer at its entry

struct Switch {
  uint32_t from, exc_in, to, exc_out, sp, msp;
};
constexpr unsigned kMaxSwitches = 8;
Switch switches[kMaxSwitches];
uint32_t switch_count;

// The handler calls it with the interrupted context saved; it returns the
// context to resume.
Context* schedule(void);

// Loads r4-r11 from `v` (and S0, S15, S16, S31, FPSCR when `fp`; without
// `fp` it clears CONTROL.FPCA first, so the thread has no FP context),
// pends line 6 and returns how many of them differ once it runs again.
uint32_t yield_probe(uint32_t v, uint32_t fp);

uint32_t stack_a[256] __attribute__((aligned(8)));
uint32_t stack_b[256] __attribute__((aligned(8)));
uint32_t a_fails, a_done, b_fails, b_done, b_fpca;

}  // extern "C"

__asm__(
    ".syntax unified\n"
    ".thumb\n"
    ".global EXTI0_IRQHandler\n"
    ".type EXTI0_IRQHandler, %function\n"
    "EXTI0_IRQHandler:\n"
    "  ldr r0, =current\n"
    "  ldr r1, [r0]\n"
    "  tst lr, #4\n"
    "  ite eq\n"
    "  mrseq r2, msp\n"
    "  mrsne r2, psp\n"
    "  str r2, [r1, #0]\n"
    "  str lr, [r1, #4]\n"
    "  add r3, r1, #8\n"
    "  stm r3, {r4-r11}\n"
    "  tst lr, #0x10\n"
    "  bne 1f\n"
    "  add r3, r1, #40\n"
    "  vstm r3, {s16-s31}\n"
    "1:\n"
    "  mrs r2, msp\n"
    "  ldr r3, =entry_msp\n"
    "  str r2, [r3]\n"
    "  bl schedule\n"
    "  ldr lr, [r0, #4]\n"
    "  add r3, r0, #8\n"
    "  ldm r3, {r4-r11}\n"
    "  tst lr, #0x10\n"
    "  bne 2f\n"
    "  add r3, r0, #40\n"
    "  vldm r3, {s16-s31}\n"
    "2:\n"
    "  tst lr, #4\n"
    "  beq 3f\n"
    "  ldr r2, [r0, #0]\n"
    "  msr psp, r2\n"
    "3:\n"
    "  bx lr\n"
    ".ltorg\n"
    ".size EXTI0_IRQHandler, .-EXTI0_IRQHandler\n"

    ".global yield_probe\n"
    ".type yield_probe, %function\n"
    "yield_probe:\n"
    "  push {r4-r11, lr}\n"
    "  cmp r1, #0\n"
    "  beq 1f\n"
    "  vpush {s16-s31}\n"
    "1:\n"
    "  add r4, r0, #1\n"
    "  add r5, r0, #2\n"
    "  add r6, r0, #3\n"
    "  add r7, r0, #4\n"
    "  add r8, r0, #5\n"
    "  add r9, r0, #6\n"
    "  add r10, r0, #7\n"
    "  add r11, r0, #8\n"
    "  cmp r1, #0\n"
    "  beq 2f\n"
    "  vmov s0, r4\n"
    "  vmov s15, r5\n"
    "  vmov s16, r6\n"
    "  vmov s31, r7\n"
    "  and r2, r0, #0x1F\n"
    "  orr r2, r2, #0x00C00000\n"  // round towards zero, cumulative flags from v
    "  vmsr fpscr, r2\n"
    "  b 3f\n"
    "2:\n"
    "  mrs r2, control\n"
    "  bic r2, r2, #4\n"
    "  msr control, r2\n"
    "  isb\n"
    "3:\n"
    "  ldr r2, =0xE000E200\n"  // ISPR0: line 6
    "  movs r3, #0x40\n"
    "  str r3, [r2]\n"
    "  dsb\n"
    "  isb\n"
    // r0-r3 and r12 came back from the hardware frame.
    "  mov lr, #0\n"
    "  add r2, r0, #1\n cmp r4, r2\n it ne\n addne lr, lr, #1\n"
    "  add r2, r0, #2\n cmp r5, r2\n it ne\n addne lr, lr, #1\n"
    "  add r2, r0, #3\n cmp r6, r2\n it ne\n addne lr, lr, #1\n"
    "  add r2, r0, #4\n cmp r7, r2\n it ne\n addne lr, lr, #1\n"
    "  add r2, r0, #5\n cmp r8, r2\n it ne\n addne lr, lr, #1\n"
    "  add r2, r0, #6\n cmp r9, r2\n it ne\n addne lr, lr, #1\n"
    "  add r2, r0, #7\n cmp r10, r2\n it ne\n addne lr, lr, #1\n"
    "  add r2, r0, #8\n cmp r11, r2\n it ne\n addne lr, lr, #1\n"
    "  cmp r1, #0\n"
    "  beq 4f\n"
    "  vmov r3, s0\n add r2, r0, #1\n cmp r3, r2\n it ne\n addne lr, lr, #1\n"
    "  vmov r3, s15\n add r2, r0, #2\n cmp r3, r2\n it ne\n addne lr, lr, #1\n"
    "  vmov r3, s16\n add r2, r0, #3\n cmp r3, r2\n it ne\n addne lr, lr, #1\n"
    "  vmov r3, s31\n add r2, r0, #4\n cmp r3, r2\n it ne\n addne lr, lr, #1\n"
    "  vmrs r3, fpscr\n"
    "  and r2, r0, #0x1F\n"
    "  orr r2, r2, #0x00C00000\n"
    "  cmp r3, r2\n it ne\n addne lr, lr, #1\n"
    "  movs r2, #0\n"
    "  vmsr fpscr, r2\n"
    "  vpop {s16-s31}\n"
    "4:\n"
    "  mov r0, lr\n"
    "  pop {r4-r11, pc}\n"
    ".ltorg\n"
    ".size yield_probe, .-yield_probe\n");

namespace {

enum : uint32_t { kMain = 0, kA = 1, kB = 2 };
// The context each switch resumes: A and B take turns, then main.
constexpr uint32_t kOrder[] = {kA, kB, kA, kB, kA, kMain};
constexpr unsigned kSwitches = sizeof kOrder / sizeof kOrder[0];

inline uint32_t mrs_control() {
  uint32_t v;
  __asm volatile("mrs %0, control" : "=r"(v));
  return v;
}
inline uint32_t mrs_msp() {
  uint32_t v;
  __asm volatile("mrs %0, msp" : "=r"(v));
  return v;
}

void thread_a() {
  for (uint32_t round = 0;; ++round) {
    a_fails += yield_probe(0x41000000u + (round << 8), 1);
    ++a_done;
  }
}

void thread_b() {
  for (uint32_t round = 0;; ++round) {
    b_fpca |= mrs_control() & 4u;
    b_fails += yield_probe(0x42000000u + (round << 8), 0);
    ++b_done;
  }
}

void thread_exit() {
  for (;;) {
  }
}

// A thread's first frame, as an exception entry from thread mode on its
// process stack would have left it: the thread starts at its entry point.
void prepare(Context& c, uint32_t* stack_top, void (*entry)()) {
  memset(&c, 0, sizeof c);
  uint32_t* frame = stack_top - 8;
  memset(frame, 0, 32);
  frame[5] = reinterpret_cast<uint32_t>(thread_exit);   // LR
  frame[6] = reinterpret_cast<uint32_t>(entry) & ~1u;   // return address
  frame[7] = 1u << 24;                                  // xPSR: Thumb
  c.sp = reinterpret_cast<uint32_t>(frame);
  c.exc_return = 0xFFFFFFFDu;  // thread mode, process stack, basic frame
}

int fails = 0;

void expect(const char* what, uint32_t got, uint32_t want) {
  if (got == want) return;
  printf("  %s: 0x%08lX, expected 0x%08lX\r\n", what, static_cast<unsigned long>(got), static_cast<unsigned long>(want));
  ++fails;
}

void report(const char* pass, const char* what) {
  printf("%s: %s: %s\r\n", pass, what, fails == 0 ? "ok" : "FAIL");
  fails = 0;
}

bool on(const uint32_t* stack, uint32_t sp) {
  const uint32_t lo = reinterpret_cast<uint32_t>(stack);
  return sp >= lo && sp < lo + sizeof stack_a;
}

}  // namespace

extern "C" Context* schedule(void) {
  const uint32_t n = switch_count++;
  const uint32_t next = n < kSwitches ? kOrder[n] : kMain;
  if (n < kMaxSwitches) {
    switches[n] = Switch{static_cast<uint32_t>(current - contexts), current->exc_return, next,
                         contexts[next].exc_return, current->sp, entry_msp};
  }
  current = &contexts[next];
  return current;
}

namespace {

void run_pass(const char* pass, uint32_t main_fp) {
  prepare(contexts[kA], stack_a + 256, thread_a);
  prepare(contexts[kB], stack_b + 256, thread_b);
  memset(&contexts[kMain], 0, sizeof contexts[kMain]);
  current = &contexts[kMain];
  memset(switches, 0, sizeof switches);
  switch_count = a_fails = a_done = b_fails = b_done = b_fpca = 0;

  const uint32_t msp_before = mrs_msp();
  const uint32_t main_fails = yield_probe(0x4D000000u + (main_fp << 8), main_fp);
  const uint32_t msp_after = mrs_msp();

  const uint32_t main_exc = main_fp ? 0xFFFFFFE9u : 0xFFFFFFF9u;
  const uint32_t exc_of[] = {main_exc, 0xFFFFFFEDu, 0xFFFFFFFDu};  // what each context is left with
  expect("switches", switch_count, kSwitches);
  uint32_t from = kMain;
  for (unsigned i = 0; i < kSwitches && i < switch_count; ++i) {
    const Switch& s = switches[i];
    const uint32_t to = kOrder[i];
    expect("switched from", s.from, from);
    expect("EXC_RETURN in", s.exc_in, exc_of[from]);
    expect("switched to", s.to, to);
    // A and B start from their hand-built frames (0xFFFFFFFD), and A
    // resumes with the extended frame its yield left.
    const uint32_t out = to == kMain ? main_exc : to == kB ? 0xFFFFFFFDu : i == 0 ? 0xFFFFFFFDu : 0xFFFFFFEDu;
    expect("EXC_RETURN out", s.exc_out, out);
    // The main stack stays where main's frame is: the returns into the
    // threads unstack from their process stacks.
    expect("handler's stack at the main frame", s.msp, contexts[kMain].sp);
    if (from == kA) expect("A's frame on A's stack", on(stack_a, s.sp), 1);
    if (from == kB) expect("B's frame on B's stack", on(stack_b, s.sp), 1);
    from = to;
  }
  expect("main frame below main's stack pointer", contexts[kMain].sp < msp_before, 1);
  expect("main's stack pointer after", msp_after, msp_before);
  expect("CONTROL.SPSEL in main after", mrs_control() & 2u, 0);
  report(pass, "switches");

  expect("main's registers", main_fails, 0);
  expect("A's registers", a_fails, 0);
  expect("A's yields that came back", a_done, 2);
  expect("B's registers", b_fails, 0);
  expect("B's yields that came back", b_done, 1);
  expect("CONTROL.FPCA in B", b_fpca, 0);
  report(pass, "registers");
}

}  // namespace

int main(void) {
  NVIC_PriorityGroupConfig(NVIC_PriorityGroup_2);
  delay_init(168);
  uart_init(115200);
  printf("context switch\r\n");
  *reinterpret_cast<volatile uint8_t*>(0xE000E406u) = 0xF0;  // line 6: the lowest priority
  *reinterpret_cast<volatile uint32_t*>(0xE000E100u) = 1u << 6;  // ISER0
  run_pass("main without FP context", 0);
  run_pass("main with FP context", 1);
  printf("done\r\n");
  while (1) {
    delay_ms(10);
  }
}
