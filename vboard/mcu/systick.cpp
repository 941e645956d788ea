// SysTick, on the board's clock.
#include "vboard/mcu/systick.h"

#include "stm32f4xx.h"
#include "vboard/board.h"

namespace vb {

namespace {
using u128 = unsigned __int128;
}

void SysTickTimer::reset() {
  ctrl_ = SysTick_CTRL_CLKSOURCE_Msk;
  load_ = 0;
  start_ = 0;
  start_val_ = 0;
  set_rate(kHclkHz);
  flag_ = false;
  seen_ = 0;
  jumped_ = false;
  recording_ = false;
  log_.clear();
  listener_ = nullptr;
}

bool SysTickTimer::enabled() const { return (ctrl_ & SysTick_CTRL_ENABLE_Msk) != 0; }

uint64_t SysTickTimer::rate_now() const {
  const uint64_t hclk = board_.hclk_hz();
  const uint64_t r = (ctrl_ & SysTick_CTRL_CLKSOURCE_Msk) ? hclk : hclk / 8;
  return r != 0 ? r : 1;
}

void SysTickTimer::set_rate(uint64_t rate) {
  rate_ = rate;
  per_tick_ = kHclkHz % rate == 0 ? kHclkHz / rate : 0;
}

uint64_t SysTickTimer::elapsed(uint64_t t) const {
  if (t <= start_) return 0;
  if (per_tick_ != 0) return (t - start_) / per_tick_;
  return static_cast<uint64_t>(u128(t - start_) * rate_ / kHclkHz);
}

uint64_t SysTickTimer::tick_time(uint64_t k) const {
  if (per_tick_ != 0) return start_ + k * per_tick_;
  return start_ + static_cast<uint64_t>((u128(k) * kHclkHz + rate_ - 1) / rate_);
}

uint32_t SysTickTimer::value_after(uint64_t n) const {
  if (start_val_ != 0 && n <= start_val_) return start_val_ - static_cast<uint32_t>(n);
  // From the first time at 0 on, the counter runs LOAD..0 over and over.
  const uint64_t since = n - start_val_;  // ticks since the counter was first at 0
  if (load_ == 0) return 0;
  const uint64_t phase = since % (uint64_t(load_) + 1);
  return phase == 0 ? 0 : load_ + 1 - static_cast<uint32_t>(phase);
}

uint64_t SysTickTimer::zeros_in(uint64_t n) const {
  const uint64_t period = uint64_t(load_) + 1;
  if (start_val_ != 0) {
    if (n < start_val_) return 0;
    return 1 + (load_ != 0 ? (n - start_val_) / period : 0);
  }
  // At 0 already: the first tick reloads, and 0 comes LOAD ticks later.
  return load_ != 0 ? n / period : 0;
}

bool SysTickTimer::countflag() const {
  return flag_ || (enabled() && zeros_in(elapsed(board_.now())) > seen_);
}

void SysTickTimer::rebase() {
  const uint64_t n = elapsed(board_.now());
  flag_ = countflag();
  start_val_ = value_after(n);
  start_ = tick_time(n);
  seen_ = 0;
}

void SysTickTimer::clock_changed() {
  if (!enabled()) return;
  rebase();
  set_rate(rate_now());
}

uint64_t SysTickTimer::next_wrap() const {
  if (!enabled() || countflag()) return UINT64_MAX;
  const uint64_t n = elapsed(board_.now());
  uint64_t k;
  if (start_val_ != 0 && n < start_val_) {
    k = start_val_;
  } else if (load_ == 0) {
    return UINT64_MAX;
  } else {
    const uint64_t period = uint64_t(load_) + 1;
    const uint64_t first = start_val_ != 0 ? start_val_ : period;
    k = n < first ? first : first + ((n - first) / period + 1) * period;
  }
  return tick_time(k);
}

uint32_t SysTickTimer::reg(unsigned off) const {
  switch (off) {
    case 0x00: return ctrl_ | (countflag() ? SysTick_CTRL_COUNTFLAG_Msk : 0u);
    case 0x04: return load_;
    case 0x08: return enabled() ? value_after(elapsed(board_.now())) : start_val_;
    default: return 0;
  }
}

uint32_t SysTickTimer::read(unsigned off) {
  switch (off) {
    case 0x00: {
      if (enabled() && !jumped_ && !board_.instruction_time() && !countflag()) {
        // A count-down poll: jump straight to its end, or to an earlier event.
        uint64_t t = next_wrap();
        const uint64_t ev = board_.next_event_time();
        if (ev < t) t = ev;
        if (t != UINT64_MAX && t > board_.now()) board_.advance_to(t);
      }
      if (!countflag()) return ctrl_;
      // Reported, and cleared by this read.
      flag_ = false;
      seen_ = enabled() ? zeros_in(elapsed(board_.now())) : 0;
      jumped_ = true;
      if (recording_ && !log_.empty() && log_.back().end == 0) log_.back().end = board_.now();
      return ctrl_ | SysTick_CTRL_COUNTFLAG_Msk;
    }
    case 0x04: return load_;
    case 0x08: return reg(0x08);
    case 0x0C: return 0x40000000u | 21000u;  // no reference clock; 1 ms at 168 MHz / 8
    default: return 0;
  }
}

void SysTickTimer::write(unsigned off, uint32_t v) {
  const uint64_t now = board_.now();
  switch (off) {
    case 0x00: {
      const bool was = enabled();
      if (was) rebase();
      ctrl_ = v & (SysTick_CTRL_ENABLE_Msk | SysTick_CTRL_TICKINT_Msk | SysTick_CTRL_CLKSOURCE_Msk);
      set_rate(rate_now());
      if (!was && enabled()) {
        start_ = now;
        seen_ = 0;
        jumped_ = false;
        if (recording_) log_.push_back(Countdown{now, load_, 0});
        if (listener_) listener_(load_);
        // A reload of 0 holds the counter at 0 without COUNTFLAG until LOAD
        // is written (a poll of it meanwhile is the board's deadlock).
      }
      if (ctrl_ & SysTick_CTRL_TICKINT_Msk) {
        board_.stop(StopRun::Why::Fault, "SysTick interrupt enabled: this firmware runs SysTick polled");
      }
      break;
    }
    case 0x04:
      // A running counter takes the new reload when it next reaches 0.
      if (enabled()) rebase();
      load_ = v & SysTick_LOAD_RELOAD_Msk;
      break;
    case 0x08:
      // Any write clears the counter and COUNTFLAG.
      start_val_ = 0;
      start_ = now;
      set_rate(rate_now());
      flag_ = false;
      seen_ = 0;
      jumped_ = false;
      break;
    default:
      break;
  }
}

}  // namespace vb
