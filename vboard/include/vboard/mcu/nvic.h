// The system control space of the Cortex-M4 (0xE000E000-0xE000EFFF, less
// SysTick): the NVIC with the STM32F407's 82 interrupt lines and 4 priority
// bits, the system control block (SCB), the FPU's context registers, and
// the rest of the private peripheral bus (0xE0000000-0xE00FFFFF), where
// every unit the board does not model stops the run naming it.
//
// Per line: an enable bit, a priority byte (bits 7:4 kept), a pending latch
// and the active state of a running handler. The latch is set by ISPR and
// STIR, and by a peripheral's request (a level) whenever it is asserted while
// the line is not active; it clears when the CPU takes the line and on ICPR,
// where a request still asserted sets it again at once.
// Which line the CPU takes is decided here by priority; the CPU back-end
// takes it and reports entry and return.
#pragma once

#include <cstdint>
#include <vector>

namespace vb {

class Board;

constexpr uintptr_t kPpbBase = 0xE0000000u;
constexpr uintptr_t kPpbSize = 0x00100000u;
constexpr uintptr_t kScsBase = 0xE000E000u;
constexpr uintptr_t kNvicBase = 0xE000E100u;
constexpr uintptr_t kScbBase = 0xE000ED00u;
inline bool in_ppb(uintptr_t addr) { return addr >= kPpbBase && addr < kPpbBase + kPpbSize; }

class Nvic {
 public:
  static constexpr int kLines = 82;          // interrupt lines of the STM32F407
  static constexpr unsigned kWords = 3;      // 32-bit words of line bits in use
  static constexpr uint8_t kPrioBits = 0xF0;  // implemented bits of a priority byte
  static constexpr uint32_t kCpuid = 0x410FC241u;
  static constexpr uint32_t kCcrReset = 0x00000200u;    // STKALIGN
  static constexpr uint32_t kFpccrReset = 0xC0000000u;  // ASPEN, LSPEN

  explicit Nvic(Board& board) : board_(board) {}

  // Power-on state: nothing enabled, pending or active, priorities 0,
  // AIRCR with grouping 0, every SCB and FPU register at its reset value.
  void reset();

  // The firmware's load of the word at `word` (in the private peripheral
  // bus, outside SysTick), and its store of the lanes `mask` of `v` (already
  // shifted into place). Anything not modelled stops the run naming it.
  uint32_t load(uintptr_t word);
  void store(uintptr_t word, uint32_t v, uint32_t mask);

  // For the CPU back-end: the raw value of a register by offset from
  // 0xE000E000 (no side effect), and a raw store of one. Only registers the
  // model holds as values; any other offset is a mistake of the caller and
  // stops the run.
  uint32_t raw(unsigned off) const;
  void set_raw(unsigned off, uint32_t v);

  bool enabled(int irq) const { return irq >= 0 && irq < kLines && ((iser_[irq >> 5] >> (irq & 31)) & 1u); }
  uint8_t priority(int irq) const { return irq >= 0 && irq < kLines ? ip_[irq] : 0; }
  // True when interrupt `a` is taken before `b`: the lower group priority,
  // then the lower subpriority (split by AIRCR PRIGROUP), then the lower
  // number.
  bool precedes(int a, int b) const;
  // The best line of `lines` (a bit per line), -1 when none.
  int best(const uint32_t* lines) const;
  // Pending lines, and enabled and pending lines, a word of 32 at a time.
  uint32_t pending_word(unsigned w) const { return w < kWords ? latch_[w] : 0; }
  uint32_t enabled_pending_word(unsigned w) const { return iser_[w] & pending_word(w); }
  // Latches the requests the peripherals assert on lines not active.
  void sample();

  // The CPU takes `irq` (its latch clears; an asserted request keeps it
  // pending) / its innermost handler returns.
  void enter(int irq);
  void exit();

  uint32_t aircr() const { return aircr_; }
  void write_aircr(uint32_t v);

 private:
  [[noreturn]] void unmodelled(bool store, uintptr_t addr, uint32_t v, const char* name, const char* why) const;
  // The value of a register held as one, by offset from kScsBase; false for
  // any other offset.
  bool held(unsigned off, uint32_t* v) const;
  // The bits of the lines that exist in word `w` of a line bank.
  static uint32_t implemented(unsigned w);
  uint32_t icsr() const;
  uint32_t ipr_word(unsigned first) const;
  void write_ipr(unsigned first, uint32_t v, uint32_t mask);
  uint32_t shpr_word(unsigned first) const;
  void write_shpr(unsigned first, uint32_t v, uint32_t mask);
  void set_pending(unsigned w, uint32_t bits);
  uint32_t active_word(unsigned w) const;

  Board& board_;
  uint32_t iser_[kWords];
  uint32_t latch_[kWords];
  uint8_t ip_[kLines];
  uint8_t shp_[12];        // system handler priorities, exceptions 4-15
  std::vector<int> active_;  // running handlers, innermost last
  uint32_t aircr_ = 0xFA050000u;
  uint32_t actlr_ = 0;
  uint32_t vtor_ = 0;
  uint32_t scr_ = 0;
  uint32_t ccr_ = kCcrReset;
  uint32_t shcsr_ = 0;
  uint32_t mmfar_ = 0;
  uint32_t bfar_ = 0;
  uint32_t cpacr_ = 0;
  uint32_t fpccr_ = kFpccrReset;
  uint32_t fpcar_ = 0;
  uint32_t fpdscr_ = 0;
};

}  // namespace vb
