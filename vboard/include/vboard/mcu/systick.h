// SysTick, run polled as the firmware does: a count-down starts when ENABLE
// is set and COUNTFLAG is reported by the first read of CTRL at or after its
// end. A read of CTRL while a count-down runs moves the board's clock to its
// end (or to an earlier event), so a delay costs one poll. Count-downs are
// recorded and reported to a listener as they start.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace vb {

class Board;

struct Countdown {
  uint64_t start;    // cycle count when ENABLE was set
  uint32_t reload;   // ticks
  uint64_t end;      // cycle count when COUNTFLAG was reported (0 while running)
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

  // Registers by offset as the firmware reads them (CTRL may jump the
  // clock and report COUNTFLAG; CALIB says 1 ms at HCLK/8).
  uint32_t read(unsigned off);
  void write(unsigned off, uint32_t v);
  // The registers for inspection, without side effects (CALIB reads 0).
  uint32_t reg(unsigned off) const;

  // Board time at which the running count-down ends, when it is still to
  // come and not yet reported; UINT64_MAX otherwise.
  uint64_t next_expiry() const;

  void set_countdown_listener(std::function<void(uint32_t)> fn) { listener_ = std::move(fn); }
  void record(bool on) { recording_ = on; }
  const std::vector<Countdown>& countdowns() const { return log_; }
  void clear_record() { log_.clear(); }

 private:
  uint64_t tick_cycles() const;
  uint64_t expiry() const;
  uint32_t value_now() const;

  Board& board_;
  uint32_t ctrl_ = 0;
  uint32_t load_ = 0;
  uint64_t start_ = 0;  // cycle count when the counter was last (re)started
  uint32_t start_val_ = 0;
  bool flag_reported_ = false;
  bool recording_ = false;
  std::vector<Countdown> log_;
  std::function<void(uint32_t)> listener_;
};

}  // namespace vb
