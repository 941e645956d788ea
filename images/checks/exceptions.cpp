// Check image: exception entry and return as the Cortex-M4 does them.
//
// The vector table is copied to SRAM and moved there through VTOR, with one
// recording handler on four lines of its own. A probe in assembly loads
// known values into r0-r3, r12, LR, the flags, S0-S15 and FPSCR, pends a
// line through the NVIC, and stores every register as it finds it after the
// return. The handler records the stacked frame, EXC_RETURN, IPSR, ICSR's
// VECTACTIVE, IABR, CONTROL and its stack pointer, and does what the case
// asks (pend another line, clobber the FP registers, set FAULTMASK, ...).
// Each case prints "<case>: ok", or what differed and "<case>: FAIL".
#include <stdint.h>
#include <string.h>

#include "delay.h"
#include "misc.h"
#include "usart.h"

namespace {

constexpr uint32_t kIspr = 0xE000E200u, kIabr = 0xE000E300u, kIpr = 0xE000E400u, kIser = 0xE000E100u;
constexpr uint32_t kIcsr = 0xE000ED04u, kVtor = 0xE000ED08u, kCcr = 0xE000ED14u, kStir = 0xE000EF00u;
constexpr uint32_t kFpdscr = 0xE000EF3Cu;

// Lines with the recording handler and their priorities under grouping 2
// (group in bits 7:6, subpriority in bits 5:4).
constexpr int kLow = 6, kMid = 7, kHigh = 8, kSame = 9;
constexpr uint8_t kPriority[] = {0xC0, 0x80, 0x40, 0x90};  // group 3, 2, 1, 2 (sub 1)

volatile uint32_t& reg(uint32_t a) { return *reinterpret_cast<volatile uint32_t*>(a); }

}  // namespace

extern "C" {

// What the probe loads before it pends the line, and what it finds after.
struct ProbeIn {
  uint32_t r[6];  // r0-r3, r12, lr
  uint32_t apsr;
  uint32_t s[16];
  uint32_t fpscr;
  uint32_t pend_addr, pend_value;
  uint32_t misalign;  // 0, or 4: SP is 4 mod 8 when the line is pended
  uint32_t use_fp;    // 0: FP context inactive (CONTROL.FPCA clear)
};
struct ProbeOut {
  uint32_t r[6];
  uint32_t apsr;
  uint32_t sp_after, sp_before;
  uint32_t s[16];
  uint32_t fpscr;
};
ProbeIn probe_in;
ProbeOut probe_out;
void probe(void);
extern const uint16_t probe_return[];

struct Entry {
  uint32_t irq, ipsr, exc_return, frame_at, sp, control, vectactive, iabr, basepri_written, fpscr;
  uint32_t frame[26];
  uint32_t taken_before_return;  // entries recorded when the handler ends
};
Entry entries[4];
uint32_t unprivileged_fpscr;
volatile uint32_t entry_count;

// What handlers do, per line: bits of kAct*.
enum : uint32_t {
  kActClobberFp = 1,
  kActPendHigh = 2,
  kActPendSame = 4,
  kActFaultmask = 8,
  kActPrivilege = 16,
  kActReadFpscr = 32
};
uint32_t actions[16];

void irq_entry(void);

__attribute__((aligned(512))) uint32_t ram_vectors[16 + 82];
uint32_t psp_stack[256] __attribute__((aligned(8)));
// Calls `fn` with the thread on the process stack, from `top` down.
void call_on_psp(void (*fn)(void), uint32_t* top);

}  // extern "C"

// r0: the frame (on the stack EXC_RETURN names), r1: EXC_RETURN, r2: SP.
// A tail call: the recording function returns through EXC_RETURN itself.
__asm__(
    ".syntax unified\n"
    ".thumb\n"
    ".global irq_entry\n"
    ".type irq_entry, %function\n"
    "irq_entry:\n"
    "  tst lr, #4\n"
    "  ite eq\n"
    "  mrseq r0, msp\n"
    "  mrsne r0, psp\n"
    "  mov r1, lr\n"
    "  mov r2, sp\n"
    "  b record\n"
    ".size irq_entry, .-irq_entry\n"

    ".global call_on_psp\n"
    ".type call_on_psp, %function\n"
    "call_on_psp:\n"
    "  push {r4, lr}\n"
    "  msr psp, r1\n"
    "  mrs r4, control\n"
    "  orr r4, r4, #2\n"
    "  msr control, r4\n"
    "  isb\n"
    "  blx r0\n"
    "  mrs r4, control\n"
    "  bic r4, r4, #2\n"
    "  msr control, r4\n"
    "  isb\n"
    "  pop {r4, pc}\n"
    ".size call_on_psp, .-call_on_psp\n"

    ".global probe\n"
    ".type probe, %function\n"
    "probe:\n"
    "  push {r4-r11, lr}\n"
    "  ldr r4, =probe_in\n"
    "  mov r11, sp\n"
    "  mov r5, sp\n"
    "  bic r5, r5, #7\n"
    "  ldr r6, [r4, #104]\n"  // misalign
    "  sub r5, r5, r6\n"
    "  mov sp, r5\n"
    "  ldr r6, [r4, #108]\n"  // use_fp
    "  cbz r6, 1f\n"
    "  add r8, r4, #28\n"
    "  vldm r8, {s0-s15}\n"
    "  ldr r8, [r4, #92]\n"
    "  vmsr fpscr, r8\n"
    "  b 2f\n"
    "1:\n"
    "  mrs r8, control\n"
    "  bic r8, r8, #4\n"
    "  msr control, r8\n"
    "  isb\n"
    "2:\n"
    "  ldr r6, [r4, #96]\n"  // pend_addr
    "  ldr r7, [r4, #100]\n"  // pend_value
    "  ldr r8, [r4, #24]\n"
    "  msr apsr_nzcvqg, r8\n"
    "  ldr r0, [r4, #0]\n"
    "  ldr r1, [r4, #4]\n"
    "  ldr r2, [r4, #8]\n"
    "  ldr r3, [r4, #12]\n"
    "  ldr r12, [r4, #16]\n"
    "  ldr lr, [r4, #20]\n"
    "  mov r9, sp\n"
    "  str r7, [r6]\n"
    "  dsb\n"
    "  isb\n"
    ".global probe_return\n"
    "probe_return:\n"
    "  ldr r4, =probe_out\n"
    "  stm r4, {r0-r3, r12, lr}\n"
    "  mrs r5, apsr\n"
    "  str r5, [r4, #24]\n"
    "  mov r5, sp\n"
    "  str r5, [r4, #28]\n"
    "  str r9, [r4, #32]\n"
    "  add r5, r4, #36\n"
    "  vstm r5, {s0-s15}\n"
    "  vmrs r5, fpscr\n"
    "  str r5, [r4, #100]\n"
    "  mov sp, r11\n"
    "  pop {r4-r11, pc}\n"
    ".ltorg\n"
    ".size probe, .-probe\n");

static_assert(offsetof(ProbeIn, pend_addr) == 96 && offsetof(ProbeIn, pend_value) == 100 &&
                  offsetof(ProbeIn, misalign) == 104 && offsetof(ProbeIn, use_fp) == 108 &&
                  offsetof(ProbeIn, fpscr) == 92,
              "offsets used by the probe");
static_assert(offsetof(ProbeOut, s) == 36 && offsetof(ProbeOut, fpscr) == 100, "offsets used by the probe");

static inline uint32_t mrs_ipsr() {
  uint32_t v;
  __asm volatile("mrs %0, ipsr" : "=r"(v));
  return v;
}
static inline uint32_t mrs_control() {
  uint32_t v;
  __asm volatile("mrs %0, control" : "=r"(v));
  return v;
}
static inline void msr_control(uint32_t v) { __asm volatile("msr control, %0\n isb" ::"r"(v) : "memory"); }
static inline uint32_t mrs_basepri() {
  uint32_t v;
  __asm volatile("mrs %0, basepri" : "=r"(v));
  return v;
}
static inline void msr_basepri(uint32_t v) { __asm volatile("msr basepri, %0\n isb" ::"r"(v) : "memory"); }
static inline uint32_t mrs_faultmask() {
  uint32_t v;
  __asm volatile("mrs %0, faultmask" : "=r"(v));
  return v;
}
// FPSCR after: RMode set to 3, CONTROL read and written back, one FP
// addition. RMode is put back to 0 afterwards.
static uint32_t fpscr_after_control_write_back() {
  uint32_t v;
  __asm volatile(
      "vmrs r0, fpscr\n orr r0, r0, #0x00C00000\n vmsr fpscr, r0\n"
      "mrs r1, control\n msr control, r1\n isb\n"
      "vmov.f32 s0, #1.0\n vadd.f32 s0, s0, s0\n"
      "vmrs %0, fpscr\n"
      "bic r0, %0, #0x00C00000\n vmsr fpscr, r0\n"
      : "=r"(v)::"r0", "r1", "s0", "memory");
  return v;
}
// FPSCR of a new FP context: CONTROL.FPCA cleared, then an FP instruction.
static uint32_t fpscr_of_new_context() {
  uint32_t v;
  __asm volatile("mrs r0, control\n bic r0, r0, #4\n msr control, r0\n isb\n vmrs %0, fpscr" : "=r"(v)::"r0", "memory");
  return v;
}
// The same with a store to FPDSCR in the block of the FP instruction that
// opens the context, an instruction on either side of it; with `fp_first`
// an FP instruction ahead of the store opens the context instead.
struct FpdscrStore {
  uint32_t fpscr, base, count;
};
static FpdscrStore fpscr_after_fpdscr_store(uint32_t fpdscr, bool fp_first) {
  FpdscrStore r{0, kFpdscr, 0};
  if (fp_first) {
    __asm volatile(
        "mrs r0, control\n bic r0, r0, #4\n msr control, r0\n isb\n"
        "add %[n], %[n], #1\n vmrs r1, fpscr\n str %[d], [%[b]], #4\n add %[n], %[n], #1\n vmrs %[v], fpscr"
        : [v] "=r"(r.fpscr), [b] "+r"(r.base), [n] "+r"(r.count)
        : [d] "r"(fpdscr)
        : "r0", "r1", "memory");
  } else {
    __asm volatile(
        "mrs r0, control\n bic r0, r0, #4\n msr control, r0\n isb\n"
        "add %[n], %[n], #1\n str %[d], [%[b]], #4\n add %[n], %[n], #1\n vmrs %[v], fpscr"
        : [v] "=r"(r.fpscr), [b] "+r"(r.base), [n] "+r"(r.count)
        : [d] "r"(fpdscr)
        : "r0", "memory");
  }
  return r;
}
static inline uint32_t vmrs_fpscr() {
  uint32_t v;
  __asm volatile("vmrs %0, fpscr" : "=r"(v));
  return v;
}
static inline void vmsr_fpscr(uint32_t v) { __asm volatile("vmsr fpscr, %0" ::"r"(v) : "memory"); }
static inline void isb() { __asm volatile("dsb\n isb" ::: "memory"); }
static void pend(int irq) {
  reg(kIspr + 4u * (irq / 32)) = 1u << (irq % 32);
  isb();
}

extern "C" __attribute__((used)) void record(const uint32_t* frame, uint32_t exc_return, uint32_t sp) {
  const uint32_t n = entry_count;
  Entry& e = entries[n < 4 ? n : 3];
  entry_count = n + 1;
  e.ipsr = mrs_ipsr();
  e.irq = e.ipsr - 16;
  e.exc_return = exc_return;
  e.frame_at = reinterpret_cast<uint32_t>(frame);
  e.sp = sp;
  e.control = mrs_control();
  e.vectactive = reg(kIcsr) & 0x1FFu;
  e.iabr = (reg(kIabr + 4u * (e.irq / 32)) >> (e.irq % 32)) & 1u;
  memcpy(e.frame, frame, ((exc_return & 0x10u) ? 8 : 26) * 4);
  const uint32_t act = actions[e.irq & 15];
  if (act & kActPendHigh) pend(kHigh);
  if (act & kActPendSame) pend(kSame);
  if (act & kActClobberFp) {
    __asm volatile(
        "vmov.f32 s0, #1.0\n vmov.f32 s1, #2.0\n vmov.f32 s2, #3.0\n vmov.f32 s3, #4.0\n"
        "vmov.f32 s4, #5.0\n vmov.f32 s5, #6.0\n vmov.f32 s6, #7.0\n vmov.f32 s7, #8.0\n"
        "vmov s8, s0\n vmov s9, s0\n vmov s10, s0\n vmov s11, s0\n"
        "vmov s12, s0\n vmov s13, s0\n vmov s14, s0\n vmov s15, s0\n"
        "movs r0, #0\n vmsr fpscr, r0\n" ::
            : "r0", "s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9", "s10", "s11", "s12", "s13",
              "s14", "s15");
  }
  if (act & kActFaultmask) __asm volatile("cpsid f" ::: "memory");
  if (act & kActReadFpscr) e.fpscr = vmrs_fpscr();  // the handler's first FP instruction
  if (act & kActPrivilege) {
    // A handler runs privileged even for an unprivileged thread: BASEPRI
    // takes its write. Then the thread gets its privilege back.
    msr_basepri(0xA0);
    e.basepri_written = mrs_basepri();
    msr_basepri(0);
    msr_control(mrs_control() & ~1u);
  }
  e.taken_before_return = entry_count;
}

namespace {

int fails = 0;

void expect(const char* what, uint32_t got, uint32_t want) {
  if (got == want) return;
  printf("  %s: 0x%08lX, expected 0x%08lX\r\n", what, static_cast<unsigned long>(got), static_cast<unsigned long>(want));
  ++fails;
}

void report(const char* name) {
  printf("%s: %s\r\n", name, fails == 0 ? "ok" : "FAIL");
  fails = 0;
}

void reset_log() {
  memset(entries, 0, sizeof entries);
  entry_count = 0;
  memset(actions, 0, sizeof actions);
}

// The probe with the values each case starts from; `irq` pended through
// ISPR (or STIR when `stir`).
void run_probe(int irq, bool fp, uint32_t misalign, bool stir = false) {
  for (int i = 0; i < 6; ++i) probe_in.r[i] = 0x11111111u * static_cast<uint32_t>(i + 1) + 0x01020304u;
  probe_in.apsr = 0xA8050000u;  // N, C, Q, GE 0101
  for (int i = 0; i < 16; ++i) probe_in.s[i] = 0x3F800000u + (static_cast<uint32_t>(i) << 16) + 0x5A5Au;
  probe_in.fpscr = 0x03C0009Fu;  // DN, FZ, round to zero, cumulative flags
  probe_in.pend_addr = stir ? kStir : kIspr + 4u * (irq / 32);
  probe_in.pend_value = stir ? static_cast<uint32_t>(irq) : 1u << (irq % 32);
  probe_in.misalign = misalign;
  probe_in.use_fp = fp;
  memset(&probe_out, 0, sizeof probe_out);
  probe();
}

// The frame of `e` against the probe's values, and every register after
// the return.
void check_frame_and_return(const Entry& e, bool fp) {
  static const char* names[] = {"stacked r0", "stacked r1", "stacked r2", "stacked r3", "stacked r12", "stacked lr"};
  for (int i = 0; i < 6; ++i) expect(names[i], e.frame[i], probe_in.r[i]);
  expect("stacked return address", e.frame[6], reinterpret_cast<uint32_t>(probe_return) & ~1u);
  const uint32_t realigned = (probe_out.sp_before & 4u) ? 1u << 9 : 0;
  expect("stacked xPSR", e.frame[7], probe_in.apsr | (1u << 24) | realigned);
  const uint32_t words = fp ? 26 : 8;
  expect("frame address", e.frame_at, (probe_out.sp_before - words * 4) & ~7u);
  if (fp) {
    for (int i = 0; i < 16; ++i) expect("stacked S", e.frame[8 + i], probe_in.s[i]);
    expect("stacked FPSCR", e.frame[24], probe_in.fpscr);
  }
  static const char* after[] = {"r0 after", "r1 after", "r2 after", "r3 after", "r12 after", "lr after"};
  for (int i = 0; i < 6; ++i) expect(after[i], probe_out.r[i], probe_in.r[i]);
  expect("flags after", probe_out.apsr & 0xF80F0000u, probe_in.apsr);
  expect("sp after", probe_out.sp_after, probe_out.sp_before);
  if (fp) {
    for (int i = 0; i < 16; ++i) expect("S after", probe_out.s[i], probe_in.s[i]);
    expect("FPSCR after", probe_out.fpscr, probe_in.fpscr);
  }
}

void check_in_handler(const Entry& e, int irq, uint32_t exc_return) {
  expect("IPSR in the handler", e.ipsr, static_cast<uint32_t>(16 + irq));
  expect("ICSR.VECTACTIVE", e.vectactive, static_cast<uint32_t>(16 + irq));
  expect("IABR", e.iabr, 1);
  expect("EXC_RETURN", e.exc_return, exc_return);
  expect("CONTROL.SPSEL in the handler", e.control & 2u, 0);
}

}  // namespace

int main(void) {
  NVIC_PriorityGroupConfig(NVIC_PriorityGroup_2);
  delay_init(168);
  uart_init(115200);
  printf("exceptions\r\n");

  memcpy(ram_vectors, reinterpret_cast<const void*>(reg(kVtor)), sizeof ram_vectors);
  const int lines[] = {kLow, kMid, kHigh, kSame};
  for (int i = 0; i < 4; ++i) {
    ram_vectors[16 + lines[i]] = reinterpret_cast<uint32_t>(irq_entry) | 1u;
    *reinterpret_cast<volatile uint8_t*>(kIpr + lines[i]) = kPriority[i];
    reg(kIser) = 1u << lines[i];
  }
  reg(kVtor) = reinterpret_cast<uint32_t>(ram_vectors);
  isb();

  expect("IPSR in thread mode", mrs_ipsr(), 0);
  report("thread mode");

  for (uint32_t misalign = 0; misalign <= 4; misalign += 4) {
    reset_log();
    run_probe(kMid, false, misalign);
    expect("entries", entry_count, 1);
    check_in_handler(entries[0], kMid, 0xFFFFFFF9u);
    check_frame_and_return(entries[0], false);
    report(misalign ? "realigned frame" : "basic frame");
  }

  reset_log();
  actions[kMid] = kActClobberFp;
  run_probe(kMid, true, 4);
  expect("entries", entry_count, 1);
  check_in_handler(entries[0], kMid, 0xFFFFFFE9u);
  check_frame_and_return(entries[0], true);
  // CONTROL as the M4 has it after FP use: FPCA (bit 2) and no bit 3; written
  // back as read, the FP context goes on (FPSCR is not set up anew).
  expect("CONTROL after the return to an FP context", mrs_control() & ~3u, 4u);
  expect("FPSCR.RMode after CONTROL written back", (fpscr_after_control_write_back() >> 22) & 3u, 3u);
  report("extended frame");

  // A handler of group 3 pends a line of group 1: it pre-empts at once,
  // with a handler-mode EXC_RETURN and the outer handler's IPSR stacked.
  reset_log();
  actions[kLow] = kActPendHigh;
  run_probe(kLow, false, 0);
  expect("entries", entry_count, 2);
  expect("first", entries[0].irq, kLow);
  expect("second", entries[1].irq, kHigh);
  expect("outer handler's entries when it ends", entries[0].taken_before_return, 2);
  check_in_handler(entries[1], kHigh, 0xFFFFFFF1u);
  expect("stacked xPSR's IPSR", entries[1].frame[7] & 0x1FFu, 16 + kLow);
  check_in_handler(entries[0], kLow, 0xFFFFFFF9u);
  check_frame_and_return(entries[0], false);
  report("nested by group priority");

  // The same group does not pre-empt: it waits for the handler's return
  // and chains on before the thread runs again.
  reset_log();
  actions[kMid] = kActPendSame;
  run_probe(kMid, false, 0);
  expect("entries", entry_count, 2);
  expect("first", entries[0].irq, kMid);
  expect("second", entries[1].irq, kSame);
  expect("first handler's entries when it ends", entries[0].taken_before_return, 1);
  check_in_handler(entries[1], kSame, 0xFFFFFFF9u);
  expect("chained handler's frame", entries[1].frame_at, entries[0].frame_at);
  check_frame_and_return(entries[0], false);
  report("same group chains after the return");

  // BASEPRI (bits 7:4 kept) holds back the equal and worse groups.
  reset_log();
  msr_basepri(0x8F);
  expect("BASEPRI read back", mrs_basepri(), 0x80);
  pend(kMid);
  pend(kLow);
  expect("entries under BASEPRI 0x80", entry_count, 0);
  // Held back by BASEPRI, the lines are pending (ISRPENDING) but none is
  // the one the CPU would take (VECTPENDING 0).
  expect("ICSR.VECTPENDING under BASEPRI", (reg(kIcsr) >> 12) & 0x1FFu, 0);
  expect("ICSR.ISRPENDING under BASEPRI", (reg(kIcsr) >> 22) & 1u, 1);
  pend(kHigh);
  expect("entries after a better group", entry_count, 1);
  expect("the better group", entries[0].irq, kHigh);
  msr_basepri(0);
  isb();
  expect("entries after BASEPRI 0", entry_count, 3);
  expect("then", entries[1].irq, kMid);
  expect("last", entries[2].irq, kLow);
  report("BASEPRI");

  // FAULTMASK holds everything back; an exception return clears it.
  reset_log();
  __asm volatile("cpsid f" ::: "memory");
  pend(kHigh);
  expect("entries under FAULTMASK", entry_count, 0);
  __asm volatile("cpsie f" ::: "memory");
  isb();
  expect("entries after FAULTMASK 0", entry_count, 1);
  actions[kMid] = kActFaultmask;
  pend(kMid);
  expect("entries", entry_count, 2);
  expect("FAULTMASK after the return", mrs_faultmask(), 0);
  report("FAULTMASK");

  // A thread on the process stack: the frame goes there, the handler runs
  // on the main stack.
  reset_log();
  call_on_psp([] { run_probe(kMid, false, 0); }, psp_stack + 256);
  expect("entries", entry_count, 1);
  check_in_handler(entries[0], kMid, 0xFFFFFFFDu);
  check_frame_and_return(entries[0], false);
  const uint32_t psp_lo = reinterpret_cast<uint32_t>(psp_stack);
  expect("handler on the main stack", entries[0].sp >= psp_lo && entries[0].sp <= psp_lo + sizeof psp_stack, 0);
  report("process stack");

  // An unprivileged thread pends through STIR (CCR.USERSETMPEND); its
  // handler is privileged and gives the thread its privilege back.
  reset_log();
  reg(kCcr) |= 2u;
  actions[kMid] = kActPrivilege;
  // FP context off while still privileged (an unprivileged MSR cannot).
  __asm volatile("mrs r0, control\n bic r0, r0, #4\n orr r0, r0, #1\n msr control, r0\n isb" ::: "r0", "memory");
  run_probe(kMid, false, 0, true);
  expect("entries", entry_count, 1);
  check_in_handler(entries[0], kMid, 0xFFFFFFF9u);
  expect("CONTROL.nPRIV in the handler", entries[0].control & 1u, 1);
  expect("BASEPRI written in the handler", entries[0].basepri_written, 0xA0);
  expect("CONTROL.nPRIV after the return", mrs_control() & 1u, 0);
  check_frame_and_return(entries[0], false);
  report("unprivileged thread");

  // A new FP context takes FPSCR from FPDSCR: in the thread once FPCA is
  // cleared, and in a handler (entry clears FPCA). The thread's own context
  // comes back from its frame.
  reset_log();
  reg(kFpdscr) = 0x03C00000u;  // DN, FZ, round towards zero
  expect("FPDSCR read back", reg(kFpdscr), 0x03C00000u);
  expect("FPSCR of a new context in the thread", fpscr_of_new_context(), 0x03C00000u);
  vmsr_fpscr(0x00000010u);  // IXC
  actions[kMid] = kActReadFpscr;
  pend(kMid);
  expect("entries", entry_count, 1);
  expect("FPSCR of a new context in the handler", entries[0].fpscr, 0x03C00000u);
  expect("the thread's FPSCR after the return", vmrs_fpscr(), 0x00000010u);
  // An unprivileged thread on the process stack; a handler gives it its
  // privilege back.
  reset_log();
  actions[kMid] = kActPrivilege;
  call_on_psp(
      [] {
        __asm volatile("mrs r0, control\n bic r0, r0, #4\n orr r0, r0, #1\n msr control, r0\n isb" ::: "r0", "memory");
        unprivileged_fpscr = vmrs_fpscr();
        // Unprivileged: ISPR is out of reach, STIR is not (USERSETMPEND).
        reg(kStir) = kMid;
        isb();
      },
      psp_stack + 256);
  expect("FPSCR of a new context in an unprivileged thread", unprivileged_fpscr, 0x03C00000u);
  expect("entries", entry_count, 1);
  expect("CONTROL.nPRIV after", mrs_control() & 1u, 0);
  reg(kFpdscr) = 0;
  expect("FPSCR of a new context with FPDSCR 0", fpscr_of_new_context(), 0);
  report("new FP context from FPDSCR");

  // FPDSCR stored in the block whose FP instruction opens the context:
  // from FPDSCR 0 and from another value, to a value and to 0. An FP
  // instruction ahead of the store keeps the FPDSCR before it.
  const struct {
    uint32_t before, stored;
    bool fp_first;
    uint32_t fpscr;
  } stores[] = {{0, 0x00400000u, false, 0x00400000u},
                {0x03C00000u, 0x01000000u, false, 0x01000000u},
                {0x00C00000u, 0, false, 0},
                {0x00400000u, 0x00800000u, true, 0x00400000u}};
  for (const auto& c : stores) {
    reg(kFpdscr) = c.before;
    const FpdscrStore got = fpscr_after_fpdscr_store(c.stored, c.fp_first);
    expect("FPSCR after FPDSCR stored in the block", got.fpscr, c.fpscr);
    expect("the store's base writeback", got.base, kFpdscr + 4);
    expect("the instructions around the store, each once", got.count, 2);
  }
  reg(kFpdscr) = 0;
  report("FPDSCR stored in the opening block");

  printf("done\r\n");
  while (1) {
    delay_ms(10);
  }
}
