// The system control space and the rest of the private peripheral bus.
#include "vboard/mcu/nvic.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "vboard/board.h"

namespace vb {

namespace {

// Offsets from kScsBase.
constexpr unsigned kIser = 0x100, kIcer = 0x180, kIspr = 0x200, kIcpr = 0x280, kIabr = 0x300, kIpr = 0x400;
// Load and store accept all eight words of a bank, though the arrays hold just kWords. The words
// beyond read 0 and drop their writes instead of ending the run.
constexpr unsigned kBankWords = 8;  // ISER0-7 and its kin: lines 0-255
constexpr unsigned kIprWords = 60;  // IPR0-59: lines 0-239
constexpr unsigned kIctr = 0x004, kActlr = 0x008;
constexpr unsigned kCpuidOff = 0xD00, kIcsr = 0xD04, kVtor = 0xD08, kAircr = 0xD0C, kScr = 0xD10, kCcr = 0xD14;
constexpr unsigned kShpr = 0xD18, kShcsr = 0xD24, kCfsr = 0xD28, kHfsr = 0xD2C, kDfsr = 0xD30, kMmfar = 0xD34,
                   kBfar = 0xD38, kAfsr = 0xD3C, kCpacr = 0xD88;
constexpr unsigned kStir = 0xF00, kFpccr = 0xF34, kFpcar = 0xF38, kFpdscr = 0xF3C, kMvfr0 = 0xF40, kMvfr1 = 0xF44;

constexpr uint32_t kActlrBits = 0x00000307u;  // DISMCYCINT, DISDEFWBUF, DISFOLD, DISFPCA, DISOOFP
constexpr uint32_t kActlrDisfpca = 1u << 8;
constexpr uint32_t kVtorBits = 0x3FFFFF80u;  // TBLOFF
constexpr uint32_t kScrBits = 0x16u;         // SLEEPONEXIT, SLEEPDEEP, SEVONPEND
constexpr uint32_t kScrSleepOnExit = 1u << 1;
constexpr uint32_t kCcrBits = 0x31Bu;  // NONBASETHRDENA, USERSETMPEND, UNALIGN_TRP, DIV_0_TRP, BFHFNMIGN, STKALIGN
// CCR bits whose behaviour the CPU back-ends do not follow when changed from
// reset: thread mode entered with handlers active, the unaligned and the
// divide-by-zero traps, and 4-byte frame alignment.
constexpr uint32_t kCcrFixed = 0x219u;
constexpr uint32_t kShcsrEnables = 0x00070000u;  // MEMFAULTENA, BUSFAULTENA, USGFAULTENA
// A firmware store that leaves one of these bits set ends the run; set_raw lets the CPU back-end
// put them in shcsr_.
constexpr uint32_t kShcsrState = 0x0000FD8Bu;    // the active and pended bits of the system handlers
constexpr uint32_t kCpacrBits = 0x00F00000u;     // CP10, CP11
constexpr uint32_t kFpccrBits = 0xC000017Bu;
constexpr uint32_t kFpccrAspen = 1u << 31, kFpccrLspact = 1u << 0;
constexpr uint32_t kFpcarBits = 0xFFFFFFF8u;
constexpr uint32_t kFpdscrBits = 0x07C00000u;  // AHP, DN, FZ, RMode
// ICSR's write bits: NMIPENDSET, PENDSVSET, PENDSVCLR, PENDSTSET, PENDSTCLR.
constexpr uint32_t kIcsrNmiPendSet = 1u << 31, kIcsrPendSvSet = 1u << 28, kIcsrPendStSet = 1u << 26;

// Bytes of SHPR1-3 that hold a priority: MemManage, BusFault, UsageFault,
// SVCall, DebugMonitor, PendSV, SysTick.
constexpr bool kShprImplemented[12] = {true, true, true, false, false, false, false, true, true, false, true, true};

// The read-only feature registers of the Cortex-M4 with its FPU.
struct IdReg {
  unsigned off;
  const char* name;
  uint32_t value;
};
// held() looks here before the stored registers, and store() refuses a write to any offset listed.
// ICTR is the count of 32-line groups less one: with 82 lines, (82 - 1) / 32 = 2.
constexpr IdReg kIdRegs[] = {
    {kCpuidOff, "CPUID", Nvic::kCpuid}, {kIctr, "ICTR", (Nvic::kLines - 1) / 32},
    {0xD40, "ID_PFR0", 0x00000030u},    {0xD44, "ID_PFR1", 0x00000200u},
    {0xD48, "ID_DFR0", 0x00100000u},    {0xD4C, "ID_AFR0", 0x00000000u},
    {0xD50, "ID_MMFR0", 0x00100030u},   {0xD54, "ID_MMFR1", 0x00000000u},
    {0xD58, "ID_MMFR2", 0x01000000u},   {0xD5C, "ID_MMFR3", 0x00000000u},
    {0xD60, "ID_ISAR0", 0x01101110u},   {0xD64, "ID_ISAR1", 0x02111000u},
    {0xD68, "ID_ISAR2", 0x21112231u},   {0xD6C, "ID_ISAR3", 0x01111110u},
    {0xD70, "ID_ISAR4", 0x01310132u},   {kMvfr0, "MVFR0", 0x10110021u},
    {kMvfr1, "MVFR1", 0x11000011u},
};
const IdReg* id_reg(unsigned off) {
  for (const IdReg& r : kIdRegs) {
    if (r.off == off) return &r;
  }
  return nullptr;
}

// Names of what the board does not model, for the message that ends the run.
const char* unit_name(uintptr_t word) {
  // For an address below kScsBase this subtraction wraps, so off means something only after the
  // range test further down. Keep the tests on off below that one.
  const unsigned off = static_cast<unsigned>(word - kScsBase);
  // The tests run in ascending order and each relies on the ones before it: whatever lies below
  // 0xE0001000 is named ITM, without a lower bound.
  if (word < 0xE0001000u) return "ITM";
  if (word < 0xE0002000u) return "DWT";
  if (word < 0xE0003000u) return "FPB";
  if (word >= 0xE0040000u && word < 0xE0041000u) return "TPIU";
  if (word >= 0xE0041000u && word < 0xE0042000u) return "ETM";
  if (word >= 0xE0042000u && word < 0xE0042400u) return "DBGMCU";
  if (word >= 0xE00FF000u) return "ROM table";
  if (word < kScsBase || word >= kScsBase + 0x1000u) return "a reserved address of the private peripheral bus";
  switch (off) {
    case 0xD90: return "MPU_TYPE (the MPU)";
    case 0xD94: return "MPU_CTRL (the MPU)";
    case 0xD98: return "MPU_RNR (the MPU)";
    case 0xDF0: return "DHCSR (core debug)";
    case 0xDF4: return "DCRSR (core debug)";
    case 0xDF8: return "DCRDR (core debug)";
    case 0xDFC: return "DEMCR (core debug)";
    default: break;
  }
  // The registers alternate every 4 bytes, RBAR first: 0xDA4 is 8 past 0xD9C and so an RBAR, 0xDA8
  // is 12 past it and an RASR.
  if (off >= 0xD9C && off < 0xDBC) return (off - 0xD9C) % 8 == 0 ? "MPU_RBAR (the MPU)" : "MPU_RASR (the MPU)";
  if (off >= 0xFD0) return "CoreSight identification registers of the SCS";
  return "a reserved address of the system control space";
}

}  // namespace

void Nvic::reset() {
  std::memset(iser_, 0, sizeof(iser_));
  std::memset(latch_, 0, sizeof(latch_));
  std::memset(ip_, 0, sizeof(ip_));
  std::memset(shp_, 0, sizeof(shp_));
  active_.clear();
  // The upper half reads back as 0xFA05, while a write needs 0x05FA there. PRIGROUP starts at 0,
  // which leaves bit 0 alone as subpriority.
  aircr_ = 0xFA050000u;
  actlr_ = 0;
  vtor_ = 0;
  scr_ = 0;
  ccr_ = kCcrReset;
  shcsr_ = 0;
  mmfar_ = 0;
  bfar_ = 0;
  cpacr_ = 0;
  fpccr_ = kFpccrReset;
  fpcar_ = 0;
  fpdscr_ = 0;
}

// Callers count on this not returning: load() has no return statement after its last call, and
// store() would go on to keep the refused value.
void Nvic::unmodelled(bool store, uintptr_t addr, uint32_t v, const char* name, const char* why) const {
  char buf[160];
  if (store) {
    std::snprintf(buf, sizeof buf, "store of 0x%08X to %s (0x%08lX)", v, name, static_cast<unsigned long>(addr));
  } else {
    std::snprintf(buf, sizeof buf, "load from %s (0x%08lX)", name, static_cast<unsigned long>(addr));
  }
  board_.stop(StopRun::Why::Fault, std::string(buf) + ": " + why);
}

// ---------------------------------------------------------------- lines

void Nvic::sample() {
  // A line still asserted while its handler is active is not latched again here. That waits for
  // exit(), so a level request does not pend itself a second time during its own handler.
  for (unsigned w = 0; w < kWords; ++w) latch_[w] |= board_.asserted_lines(w) & ~active_word(w);
}

uint32_t Nvic::active_word(unsigned w) const {
  uint32_t v = 0;
  for (int a : active_) {
    // Negative numbers on the stack are system exceptions (16 + a is the exception number) and
    // have no bit in these words.
    if (a >= 0 && static_cast<unsigned>(a >> 5) == w) v |= 1u << (a & 31);
  }
  return v;
}

// True when a is to be taken before b; the lower value wins. With PRIGROUP 5 the split is 6: 0x40
// and 0x80 fall in groups 1 and 2, so 0x40 goes first. 0x40 and 0x50 share group 1, and the
// subpriorities 0x00 and 0x10 decide. Equal bytes go to the lower line number.
bool Nvic::precedes(int a, int b) const {
  // PRIGROUP n: bits [7:n+1] of a priority byte are the group priority, the
  // rest the subpriority.
  const unsigned split = ((aircr_ >> 8) & 7u) + 1;
  const unsigned pa = priority(a), pb = priority(b);
  const unsigned ga = pa >> split, gb = pb >> split;
  if (ga != gb) return ga < gb;
  const unsigned sub_mask = (1u << split) - 1;
  const unsigned sa = pa & sub_mask, sb = pb & sub_mask;
  if (sa != sb) return sa < sb;
  return a < b;
}

int Nvic::best(const uint32_t* lines) const {
  int found = -1;
  for (unsigned w = 0; w < kWords; ++w) {
    // Each round drops the lowest set bit, so the loop runs once per set line.
    for (uint32_t bits = lines[w]; bits != 0; bits &= bits - 1) {
      const int irq = static_cast<int>(w * 32 + static_cast<unsigned>(__builtin_ctz(bits)));
      if (found < 0 || precedes(irq, found)) found = irq;
    }
  }
  return found;
}

uint32_t Nvic::implemented(unsigned w) {
  // Full words give all ones, the last one just its real lines: with 82 lines, word 2 holds 18 of
  // them and gives 0x3FFFF. A word past the end gives 0, and testing that first keeps it out of
  // the other cases.
  return w >= kWords ? 0u : w == kWords - 1 ? (1u << (kLines - 32 * (kWords - 1))) - 1 : ~0u;
}

// Pends lines on software's request, from ISPR or STIR. Unlike sample() it does not leave out
// active lines, so a handler can pend its own line to run again.
void Nvic::set_pending(unsigned w, uint32_t bits) {
  if (w >= kWords) return;
  latch_[w] |= bits & implemented(w);
  // The CPU is told even when the line is disabled or masked; whether it can be taken is not
  // decided here.
  board_.cpu()->interrupt_request();
}

void Nvic::enter(int irq) {
  // Taking a line uses up its latched request. The range test keeps system exceptions, whose
  // numbers are negative, away from the index and the shift.
  if (irq >= 0 && irq < kLines) latch_[irq >> 5] &= ~(1u << (irq & 31));
  active_.push_back(irq);
}

void Nvic::exit() {
  // The pop must come before sample(), which skips active lines: a line whose source is still
  // asserted is then latched again and its handler can run once more.
  if (!active_.empty()) active_.pop_back();
  sample();
}

uint32_t Nvic::icsr() const {
  uint32_t v = 0;
  if (!active_.empty()) {
    v |= static_cast<uint32_t>(16 + active_.back()) & 0x1FFu;  // VECTACTIVE
    if (active_.size() == 1) v |= 1u << 11;                    // RETTOBASE
  }
  // VECTPENDING: the best enabled pending line that BASEPRI and FAULTMASK
  // do not hold back (PRIMASK does not count).
  uint32_t lines[kWords];
  // As used below, a negative value holds back every line, 256 or more holds back none, and a
  // value between is a priority whose group and all lower ones are held.
  const int mask = board_.cpu()->masking_priority();
  const unsigned split = ((aircr_ >> 8) & 7u) + 1;
  bool any_pending = false;
  for (unsigned w = 0; w < kWords; ++w) {
    const uint32_t pend = pending_word(w);
    // Counted before the enable and mask filters, so ISRPENDING also reports a disabled line.
    any_pending = any_pending || pend != 0;
    lines[w] = iser_[w] & pend;
    for (uint32_t bits = lines[w]; bits != 0; bits &= bits - 1) {
      const unsigned b = static_cast<unsigned>(__builtin_ctz(bits));
      const int prio = priority(static_cast<int>(w * 32 + b));
      // Only groups are compared. With PRIGROUP 3 the split is 4: a mask of 0x50 holds back a line
      // at 0x50 (5 >= 5) and lets one at 0x40 through. The loop walks its own copy of the word, so
      // clearing bits in lines[w] does not disturb it.
      if (mask < 0 || (mask < 256 && (prio >> split) >= (mask >> split))) lines[w] &= ~(1u << b);
    }
  }
  const int p = best(lines);
  if (p >= 0) v |= static_cast<uint32_t>(16 + p) << 12;
  if (any_pending) v |= 1u << 22;  // ISRPENDING
  return v;
}

// ---------------------------------------------------------------- priorities

uint32_t Nvic::ipr_word(unsigned first) const {
  uint32_t v = 0;
  for (unsigned b = 0; b < 4; ++b) v |= uint32_t(priority(static_cast<int>(first + b))) << (b * 8);
  return v;
}

void Nvic::write_ipr(unsigned first, uint32_t v, uint32_t mask) {
  for (unsigned b = 0; b < 4; ++b) {
    const unsigned irq = first + b;
    if (irq < kLines && (mask & (0xFFu << (b * 8)))) ip_[irq] = static_cast<uint8_t>(v >> (b * 8)) & kPrioBits;
  }
}

uint32_t Nvic::shpr_word(unsigned first) const {
  uint32_t v = 0;
  for (unsigned b = 0; b < 4; ++b) v |= uint32_t(shp_[first + b]) << (b * 8);
  return v;
}

void Nvic::write_shpr(unsigned first, uint32_t v, uint32_t mask) {
  for (unsigned b = 0; b < 4; ++b) {
    // Bytes without a priority stay at the 0 that reset() gave them, so shpr_word() needs no
    // filter of its own.
    if (kShprImplemented[first + b] && (mask & (0xFFu << (b * 8)))) {
      shp_[first + b] = static_cast<uint8_t>(v >> (b * 8)) & kPrioBits;
    }
  }
}

void Nvic::write_aircr(uint32_t v) {
  // Just PRIGROUP is kept: 0x05FA0500 is stored as 0xFA050500. Without the key nothing changes.
  if ((v >> 16) == 0x05FA) aircr_ = 0xFA050000u | (v & 0x0700u);
}

// ---------------------------------------------------------------- raw access

bool Nvic::held(unsigned off, uint32_t* v) const {
  // Shared by load() and raw(). It returns false for an offset without a value of its own, and
  // leaves *v alone then; the caller ends the run. ICER, ISPR, ICPR and IABR are answered in
  // load(), so raw() cannot read them.
  if (const IdReg* r = id_reg(off)) {
    *v = r->value;
    return true;
  }
  if (off >= kIser && off < kIser + 4 * kBankWords) {
    *v = (off - kIser) / 4 < kWords ? iser_[(off - kIser) / 4] : 0;
    return true;
  }
  if (off >= kIpr && off < kIpr + 4 * kIprWords) {
    *v = ipr_word(off - kIpr);
    return true;
  }
  if (off >= kShpr && off < kShpr + 12) {
    *v = shpr_word(off - kShpr);
    return true;
  }
  switch (off) {
    case kActlr: *v = actlr_; return true;
    case kIcsr: *v = icsr(); return true;
    case kVtor: *v = vtor_; return true;
    case kAircr: *v = aircr_; return true;
    case kScr: *v = scr_; return true;
    case kCcr: *v = ccr_; return true;
    case kShcsr: *v = shcsr_; return true;
    case kCfsr:
    case kHfsr:
    case kDfsr:
    case kAfsr: *v = 0; return true;  // a fault ends the run: no fault is ever recorded
    case kMmfar: *v = mmfar_; return true;
    case kBfar: *v = bfar_; return true;
    case kCpacr: *v = cpacr_; return true;
    case kFpccr: *v = fpccr_; return true;
    case kFpcar: *v = fpcar_; return true;
    case kFpdscr: *v = fpdscr_; return true;
    default: return false;
  }
}

uint32_t Nvic::raw(unsigned off) const {
  uint32_t v = 0;
  if (held(off, &v)) return v;
  char buf[80];
  std::snprintf(buf, sizeof buf, "the CPU back-end reads system register 0x%08X, which holds no value",
                static_cast<unsigned>(kScsBase + off));
  board_.stop(StopRun::Why::Fault, buf);
}

// The back-end's way in, without the checks of store(): the whole word is replaced, AIRCR needs no
// key, and bits such as LSPACT are accepted. Unimplemented bits are still masked off.
void Nvic::set_raw(unsigned off, uint32_t v) {
  switch (off) {
    case kActlr: actlr_ = v & kActlrBits; return;
    case kVtor: vtor_ = v & kVtorBits; return;
    case kAircr: aircr_ = 0xFA050000u | (v & 0x0700u); return;
    case kScr: scr_ = v & kScrBits; return;
    case kCcr: ccr_ = v & kCcrBits; return;
    case kShcsr: shcsr_ = v & (kShcsrEnables | kShcsrState); return;
    case kMmfar: mmfar_ = v; return;
    case kBfar: bfar_ = v; return;
    case kCpacr: cpacr_ = v & kCpacrBits; return;
    case kFpccr: fpccr_ = v & kFpccrBits; return;
    case kFpcar: fpcar_ = v & kFpcarBits; return;
    case kFpdscr: fpdscr_ = v & kFpdscrBits; return;
    default: break;
  }
  char buf[80];
  std::snprintf(buf, sizeof buf, "the CPU back-end sets system register 0x%08X, which holds no value",
                static_cast<unsigned>(kScsBase + off));
  board_.stop(StopRun::Why::Fault, buf);
}

// ---------------------------------------------------------------- the firmware's accesses

uint32_t Nvic::load(uintptr_t word) {
  if (word < kScsBase || word >= kScsBase + 0x1000u) unmodelled(false, word, 0, unit_name(word), "not modelled");
  const unsigned off = static_cast<unsigned>(word - kScsBase);
  auto bank = [&](unsigned base) { return off >= base && off < base + 4 * kBankWords; };
  auto line_word = [&](unsigned base) { return (off - base) / 4; };
  // Both banks read back the same enable bits.
  if (bank(kIser) || bank(kIcer)) {
    const unsigned w = line_word(bank(kIser) ? kIser : kIcer);
    return w < kWords ? iser_[w] : 0;
  }
  if (bank(kIspr) || bank(kIcpr)) return pending_word(line_word(bank(kIspr) ? kIspr : kIcpr));
  if (bank(kIabr)) return active_word(line_word(kIabr));
  // This comes before held(), which knows no STIR: the run would otherwise end with the message
  // for a reserved address.
  if (off == kStir) unmodelled(false, word, 0, "STIR", "the register is write-only");
  uint32_t v = 0;
  if (held(off, &v)) return v;
  unmodelled(false, word, 0, unit_name(word), "not modelled");
}

// The mask has ones in the bytes the firmware really writes, and v is aligned to the word.
void Nvic::store(uintptr_t word, uint32_t v, uint32_t mask) {
  if (word < kScsBase || word >= kScsBase + 0x1000u) unmodelled(true, word, v, unit_name(word), "not modelled");
  const unsigned off = static_cast<unsigned>(word - kScsBase);
  const uint32_t bits = v & mask;
  // Gives the register as it will be after a partial store: old 0x300 with v 0x10 and mask 0xFF
  // becomes 0x310. Set and clear banks use bits alone, since a 0 there changes nothing.
  auto merge = [&](uint32_t old) { return (old & ~mask) | bits; };
  auto bank = [&](unsigned base) { return off >= base && off < base + 4 * kBankWords; };
  auto line_word = [&](unsigned base) { return (off - base) / 4; };
  // Lines 82 and up are not implemented: their bits read 0 and take no write.
  auto line_bits = [&](unsigned w) { return bits & implemented(w); };
  if (bank(kIser)) {
    const unsigned w = line_word(kIser);
    if (w < kWords) iser_[w] |= line_bits(w);
    // A line that was already pending may become takeable through its enable, so the CPU has to
    // look again. Clearing an enable below needs no such call.
    board_.cpu()->interrupt_request();
    return;
  }
  if (bank(kIcer)) {
    const unsigned w = line_word(kIcer);
    if (w < kWords) iser_[w] &= ~line_bits(w);
    return;
  }
  if (bank(kIspr)) {
    set_pending(line_word(kIspr), line_bits(line_word(kIspr)));
    return;
  }
  if (bank(kIcpr)) {
    const unsigned w = line_word(kIcpr);
    // The latch goes first and sample() follows, so a line whose source is still asserted is
    // pending again at once. The source has to be cleared before its pending bit.
    if (w < kWords) latch_[w] &= ~line_bits(w);
    sample();
    return;
  }
  if (bank(kIabr)) return;  // read-only, as on the chip
  if (off >= kIpr && off < kIpr + 4 * kIprWords) {
    write_ipr(off - kIpr, v, mask);
    return;
  }
  if (off >= kShpr && off < kShpr + 12) {
    write_shpr(off - kShpr, v, mask);
    return;
  }
  if (const IdReg* r = id_reg(off)) unmodelled(true, word, v, r->name, "the register is read-only");
  switch (off) {
    case kStir: {
      const unsigned irq = bits & 0x1FFu;
      if (irq < static_cast<unsigned>(kLines)) set_pending(irq >> 5, 1u << (irq & 31));
      return;
    }
    case kActlr: {
      // The merged value is tested, not the bytes written, so the check sees the register as a
      // whole. The same holds for the other registers merged below.
      const uint32_t n = merge(actlr_);
      if (n & kActlrDisfpca) unmodelled(true, word, v, "ACTLR", "DISFPCA (no automatic FP context) is not modelled");
      actlr_ = n & kActlrBits;
      return;
    }
    case kIcsr:
      if (bits & kIcsrNmiPendSet) unmodelled(true, word, v, "ICSR", "NMIPENDSET: the NMI is not modelled");
      if (bits & kIcsrPendSvSet) unmodelled(true, word, v, "ICSR", "PENDSVSET: PendSV is not modelled");
      if (bits & kIcsrPendStSet) unmodelled(true, word, v, "ICSR", "PENDSTSET: the SysTick exception is not modelled");
      return;  // the clear bits find nothing pending; the rest is read-only
    case kVtor: vtor_ = merge(vtor_) & kVtorBits; return;
    case kAircr:
      // Only a store that writes the key with the upper half counts.
      if ((mask >> 16) != 0xFFFFu || (bits >> 16) != 0x05FAu) return;
      if (bits & 0x4u) unmodelled(true, word, v, "AIRCR", "SYSRESETREQ (system reset) is not modelled");
      if (bits & 0x3u) unmodelled(true, word, v, "AIRCR", "VECTCLRACTIVE and VECTRESET are for a debugger only");
      write_aircr(merge(aircr_));
      return;
    case kScr: {
      const uint32_t n = merge(scr_) & kScrBits;
      if (n & kScrSleepOnExit) unmodelled(true, word, v, "SCR", "SLEEPONEXIT (sleep on return to thread) is not modelled");
      scr_ = n;
      return;
    }
    case kCcr: {
      const uint32_t n = merge(ccr_) & kCcrBits;
      // The comparison is with the reset value, not the current one, so writing back the reset
      // setting passes. USERSETMPEND and BFHFNMIGN lie outside kCcrFixed and may change freely.
      if (const uint32_t changed = (n ^ kCcrReset) & kCcrFixed) {
        std::string why;
        for (const auto& [b, name] : {std::pair{0u, "NONBASETHRDENA"}, std::pair{3u, "UNALIGN_TRP"},
                                      std::pair{4u, "DIV_0_TRP"}, std::pair{9u, "STKALIGN"}}) {
          if (changed & (1u << b)) why += std::string(why.empty() ? "" : ", ") + name;
        }
        unmodelled(true, word, v, "CCR", (why + " changed from reset is not modelled").c_str());
      }
      ccr_ = n;
      return;
    }
    case kShcsr: {
      const uint32_t n = merge(shcsr_);
      // The old value is part of n, so a byte store also stops here if the back-end has left a
      // state bit set in a byte it does not touch.
      if (n & kShcsrState) {
        unmodelled(true, word, v, "SHCSR", "the active and pending bits of the system handlers are not modelled");
      }
      shcsr_ = n & kShcsrEnables;
      return;
    }
    case kCfsr:
    case kHfsr:
    case kDfsr:
    case kAfsr: return;  // write-one-to-clear of bits that are never set
    case kMmfar: mmfar_ = merge(mmfar_); return;
    case kBfar: bfar_ = merge(bfar_); return;
    case kCpacr: cpacr_ = merge(cpacr_) & kCpacrBits; return;
    case kFpccr: {
      const uint32_t n = merge(fpccr_) & kFpccrBits;
      // ASPEN is bit 31, so a store to the low byte passes as long as the bit is set already. Both
      // tests come before the assignment, and a refused value is not kept.
      if (!(n & kFpccrAspen)) {
        unmodelled(true, word, v, "FPCCR", "clearing ASPEN (FP context tracked by hand) is not modelled");
      }
      if (n & kFpccrLspact) unmodelled(true, word, v, "FPCCR", "LSPACT (a lazy FP frame pending) is not modelled");
      fpccr_ = n;
      return;
    }
    case kFpcar: fpcar_ = merge(fpcar_) & kFpcarBits; return;
    case kFpdscr: fpdscr_ = merge(fpdscr_) & kFpdscrBits; return;
    default: break;
  }
  // Reached by offsets inside the system control space that no case above takes, such as the MPU
  // and core debug registers.
  unmodelled(true, word, v, unit_name(word), "not modelled");
}

}  // namespace vb
