// SysTick, polled.
#include "vboard/mcu/systick.h"

#include "stm32f4xx.h"
#include "vboard/board.h"

namespace vb {

void SysTickTimer::reset() {
  ctrl_ = SysTick_CTRL_CLKSOURCE_Msk;
  load_ = 0;
  start_ = 0;
  start_val_ = 0;
  flag_reported_ = false;
  recording_ = false;
  log_.clear();
  listener_ = nullptr;
}

uint64_t SysTickTimer::tick_cycles() const { return (ctrl_ & SysTick_CTRL_CLKSOURCE_Msk) ? 1 : 8; }

uint64_t SysTickTimer::expiry() const {
  // Cycle count at which the running count-down first reaches zero.
  const uint64_t t = tick_cycles();
  // From 0 the counter spends one more tick loading the reload value: a reload of 999 takes 1000
  // ticks from 0, while a start at 500 takes 500.
  const uint64_t ticks = start_val_ == 0 ? uint64_t(load_) + 1 : start_val_;
  return start_ + ticks * t;
}

uint32_t SysTickTimer::value_now() const {
  if ((ctrl_ & SysTick_CTRL_ENABLE_Msk) == 0) return start_val_;
  const uint64_t t = tick_cycles();
  const uint64_t ticks = (board_.now() - start_) / t;
  if (start_val_ != 0 && ticks <= start_val_) return start_val_ - static_cast<uint32_t>(ticks);
  // After the first reload: the counter runs reload..0 repeatedly.
  const uint64_t first = start_val_ == 0 ? 0 : start_val_;
  const uint64_t since = ticks - first;  // ticks since the counter was last at 0
  if (load_ == 0) return 0;
  const uint64_t period = uint64_t(load_) + 1;
  const uint64_t phase = since % period;
  // With a reload of 9 the period is 10: phase 1 gives 9, phase 9 gives 1 and phase 0 gives 0.
  return phase == 0 ? 0 : load_ + 1 - static_cast<uint32_t>(phase);
}

// UINT64_MAX means there is no expiry to wait for: SysTick is off, its reload is 0, COUNTFLAG was
// already reported, or the moment has passed.
uint64_t SysTickTimer::next_expiry() const {
  if ((ctrl_ & SysTick_CTRL_ENABLE_Msk) && !flag_reported_ && load_ != 0) {
    const uint64_t e = expiry();
    if (e > board_.now()) return e;
  }
  return UINT64_MAX;
}

// Unlike read, this leaves time and the COUNTFLAG state alone; CTRL comes back without COUNTFLAG.
uint32_t SysTickTimer::reg(unsigned off) const {
  switch (off) {
    case 0x00: return ctrl_;
    case 0x04: return load_;
    case 0x08: return value_now();
    default: return 0;
  }
}

uint32_t SysTickTimer::read(unsigned off) {
  switch (off) {
    case 0x00: {
      const bool enabled = ctrl_ & SysTick_CTRL_ENABLE_Msk;
      if (enabled && !flag_reported_ && load_ != 0) {
        // A count-down poll: jump straight to its end, or to an earlier event.
        uint64_t e = expiry();
        if (e > board_.now()) {
          // Reading CTRL moves simulated time on. If an earlier event ends the jump, the test
          // below fails and CTRL returns without COUNTFLAG, so polling firmware has to read again.
          board_.advance_to(board_.next_event_time());
          e = expiry();  // an event's handler may have touched SysTick
        }
        if ((ctrl_ & SysTick_CTRL_ENABLE_Msk) && !flag_reported_ && board_.now() >= e) {
          flag_reported_ = true;
          // An end of 0 marks a countdown that is still open.
          if (recording_ && !log_.empty() && log_.back().end == 0) log_.back().end = board_.now();
          return ctrl_ | SysTick_CTRL_COUNTFLAG_Msk;
        }
      }
      return ctrl_;
    }
    case 0x04: return load_;
    case 0x08: return value_now();
    case 0x0C: return 0x40000000u | 21000u;  // no reference clock; 1 ms at HCLK/8
    default: return 0;
  }
}

void SysTickTimer::write(unsigned off, uint32_t v) {
  const uint64_t now = board_.now();
  switch (off) {
    case 0x00: {
      const bool was = ctrl_ & SysTick_CTRL_ENABLE_Msk;
      // Taken before ctrl_ changes, because value_now depends on the enable bit and the clock
      // source.
      const uint32_t cur = value_now();
      ctrl_ = v & (SysTick_CTRL_ENABLE_Msk | SysTick_CTRL_TICKINT_Msk | SysTick_CTRL_CLKSOURCE_Msk);
      const bool is = ctrl_ & SysTick_CTRL_ENABLE_Msk;
      if (!was && is) {
        start_ = now;
        if (recording_) log_.push_back(Countdown{now, load_, 0});
        if (listener_) listener_(load_);
        if (load_ == 0 && start_val_ == 0) {
          board_.stop(StopRun::Why::Fault, "SysTick started with a reload of 0: the count-down would never end");
        }
      } else if (was && !is) {
        // Freezes the count, so a later enable resumes from here.
        start_val_ = cur;
      } else if (was && is) {
        // Rebasing keeps cycles already counted at the old clock source from being rescaled by the
        // new one.
        start_ = now;
        start_val_ = cur;
      }
      if (ctrl_ & SysTick_CTRL_TICKINT_Msk) {
        board_.stop(StopRun::Why::Fault, "SysTick interrupt enabled: this firmware runs SysTick polled");
      }
      break;
    }
    case 0x04:
      load_ = v & SysTick_LOAD_RELOAD_Msk;
      break;
    case 0x08:
      // Any write clears the counter and COUNTFLAG.
      start_val_ = 0;
      // With start_val_ at 0 the count begins afresh from the reload value, and clearing the flag
      // lets read report COUNTFLAG again.
      start_ = now;
      flag_reported_ = false;
      break;
    default:
      break;
  }
}

}  // namespace vb
