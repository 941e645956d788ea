// SysTick: a 24-bit counter clocked by HCLK (CLKSOURCE set) or HCLK/8, as
// RCC sets HCLK. It counts down from VAL, reloads from LOAD after reaching
// 0, and COUNTFLAG sets each time it reaches 0 from 1; a read of CTRL, or
// any write of VAL, clears it. A clock change while it runs takes effect
// from the tick in progress on.
//
// Where only the accesses take board time (the PC build, the emulated chip
// in matched time), the first read of CTRL after ENABLE (or a write of VAL)
// that finds COUNTFLAG clear moves the board's clock to the next wrap (or to
// an earlier event), so a delay costs one poll. Where the instructions move
// the clock (the emulated chip in instruction time) a read of CTRL takes
// its access cost only, and a poll of CTRL jumps by the board's general poll
// rule. Count-downs are recorded and reported to a listener as they start.
// The SysTick interrupt (TICKINT) is not modelled: setting it stops the run.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace vb {

class Board;

struct Countdown {
  uint64_t start;    // board time when ENABLE was set
  uint32_t reload;   // ticks
  uint64_t end;      // board time when COUNTFLAG was first reported (0 until then)
};

constexpr uintptr_t kSysTickBase = 0xE000E010u;
constexpr uintptr_t kSysTickSize = 0x10u;
inline bool in_systick(uintptr_t word) { return word >= kSysTickBase && word < kSysTickBase + kSysTickSize; }

class SysTickTimer {
 public:
  explicit SysTickTimer(Board& board) : board_(board) {}

  // CTRL with CLKSOURCE (HCLK), stopped, LOAD and VAL 0, recorder cleared
  // and off, no listener.
  void reset();

  // Registers by offset as the firmware reads them (a read of CTRL reports
  // and clears COUNTFLAG, and may jump the clock; CALIB says 1 ms at 168
  // MHz / 8).
  uint32_t read(unsigned off);
  void write(unsigned off, uint32_t v);
  // The registers for inspection, without side effects (CTRL with
  // COUNTFLAG as a read would find it; CALIB reads 0).
  uint32_t reg(unsigned off) const;

  // Board time at which COUNTFLAG sets next, while the counter runs and the
  // flag is clear; UINT64_MAX otherwise.
  uint64_t next_wrap() const;
  // HCLK changes now: the ticks so far count at the old rate.
  void clock_changed();

  void set_countdown_listener(std::function<void(uint32_t)> fn) { listener_ = std::move(fn); }
  void record(bool on) { recording_ = on; }
  const std::vector<Countdown>& countdowns() const { return log_; }
  void clear_record() { log_.clear(); }

 private:
  bool enabled() const;
  uint64_t rate_now() const;           // ticks per second by HCLK and CLKSOURCE
  void set_rate(uint64_t rate);
  uint64_t elapsed(uint64_t t) const;  // ticks from the base to board time t
  uint64_t tick_time(uint64_t k) const;  // board time of the k-th tick from the base
  uint32_t value_after(uint64_t n) const;
  uint64_t zeros_in(uint64_t n) const;  // times the counter reached 0 from 1 in the first n ticks
  bool countflag() const;
  void rebase();  // a new base at the last tick before now, the flag carried over

  Board& board_;
  uint32_t ctrl_ = 0;
  uint32_t load_ = 0;
  uint64_t start_ = 0;      // board time of the base
  uint32_t start_val_ = 0;  // the counter's value at the base
  uint64_t rate_ = 1;       // ticks per second since the base
  uint64_t per_tick_ = 0;   // board ticks a tick when whole, else 0
  bool flag_ = false;       // COUNTFLAG from before the base
  uint64_t seen_ = 0;       // zeros since the base already cleared by a read
  bool jumped_ = false;     // a CTRL read reported COUNTFLAG since ENABLE or a VAL write
  bool recording_ = false;
  std::vector<Countdown> log_;
  std::function<void(uint32_t)> listener_;
};

}  // namespace vb
