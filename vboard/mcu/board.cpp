/*
 * Models the microcontroller's registers and pins for firmware running as an ordinary program.
 * Accesses enter through the hw_ functions at the end and reach Board::read or Board::write, which
 * pick a peripheral by address and charge cycles to a virtual clock. Scheduled events run as that
 * clock reaches them, and pin changes from the firmware or from devices meet in resolve, which
 * works out the levels and tells the attached devices. Reads also feed a poll detector: a loop
 * that keeps reading one value is reported to listeners, then the clock jumps to the next event. A
 * run ends through an exception thrown by stop.
 */
#include "vboard/board.h"

#include <cstdio>
#include <cstring>

#include "stm32f4xx.h"

// The firmware's USART1 handler, if the program links one.
extern "C" void USART1_IRQHandler(void) __attribute__((weak));

namespace vb {

namespace {

constexpr uintptr_t kGpioBase = 0x40020000u;
constexpr uintptr_t kGpioEnd = kGpioBase + 0x400u * kPorts;
constexpr uintptr_t kRccBase = 0x40023800u;
constexpr uintptr_t kFlashBase = 0x40023C00u;
constexpr uintptr_t kUsart1Base = 0x40011000u;
constexpr uintptr_t kSysTickBase = 0xE000E010u;
constexpr uintptr_t kNvicBase = 0xE000E100u;
constexpr uintptr_t kScbBase = 0xE000ED00u;
constexpr uintptr_t kFsmcRegBase = 0xA0000000u;
constexpr uintptr_t kBitBandBase = 0x42000000u;
constexpr uint64_t kPollStart = 16;      // identical reads before a poll is assumed
constexpr uint64_t kListenerEvery = 1024;  // listeners hear of a long poll this often
// Identical reads before the clock may jump to the next event. Bounded
// firmware loops that read a pin back to back (an acknowledge wait gives up
// after 251 readings) stay below it, so their own duration is kept.
constexpr uint64_t kJumpAfter = 1024;

// Indexed by register offset / 4, so the order must follow the GPIO register map; describe checks
// for an index below 10 before using it.
const char* const kGpioRegNames[] = {"MODER", "OTYPER", "OSPEEDR", "PUPDR", "IDR", "ODR", "BSRR", "LCKR", "AFRL", "AFRH"};

// Made by the first Board::get and not deleted here; reset brings the same object back to its
// starting state.
Board* g_board = nullptr;

}  // namespace

const char* bus_kind_name(BusKind k) {
  switch (k) {
    case BusKind::CmdWrite: return "cmd";
    case BusKind::DataWrite: return "data";
    case BusKind::StatusRead: return "status";
    case BusKind::DataRead: return "read";
  }
  return "?";
}

Board& Board::get() {
  if (g_board == nullptr) g_board = new Board();
  return *g_board;
}

Board::Board() { reset(); }

// Returns registers, clock and recorders to their start values and drops events, listeners, pin
// devices and the bus device, so whoever was attached must attach again. Pins are resolved near
// the end, after the pulls are set and the device list is empty, so the first levels are announced
// to nobody.
void Board::reset() {
  now_ = 0;
  time_limit_ = UINT64_MAX;
  seq_ = 0;
  events_ = {};
  poll_addr_ = 0;
  poll_value_ = 0;
  poll_count_ = 0;
  deadlock_polls_ = 3000000;
  poll_listeners_.clear();

  std::memset(gpio_, 0, sizeof(gpio_));
  std::memset(ext_low_, 0, sizeof(ext_low_));
  std::memset(ext_high_, 0, sizeof(ext_high_));
  std::memset(levels_, 0, sizeof(levels_));
  std::memset(floating_last_, 0, sizeof(floating_last_));
  // Port A and B reset with their debug pins in alternate function.
  gpio_[0].r[0] = 0xA8000000u;
  gpio_[0].r[3] = 0x64000000u;
  gpio_[1].r[0] = 0x00000280u;
  gpio_[1].r[2] = 0x000000C0u;
  gpio_[1].r[3] = 0x00000100u;
  pin_devs_.clear();
  resolve_depth_ = 0;

  std::memset(rcc_, 0, sizeof(rcc_));
  rcc_[0x00 / 4] = 0x00000083u;  // HSI on
  rcc_[0x04 / 4] = 0x24003010u;  // PLLCFGR reset value
  flash_acr_ = 0;
  // Even entries are the banks' control registers and odd ones their timing registers; entries 6
  // and 7 belong to the bank the display bus uses.
  for (int i = 0; i < 8; i += 2) {
    fsmc_btcr_[i] = i == 0 ? 0x000030DBu : 0x000030D2u;
    fsmc_btcr_[i + 1] = 0x0FFFFFFFu;
  }
  for (uint32_t& w : fsmc_bwtr_) w = 0x0FFFFFFFu;

  std::memset(&usart_, 0, sizeof(usart_));
  // An idle transmitter: firmware that waits for TXE or TC before its first byte goes straight on.
  usart_.r[0] = USART_SR_TC | USART_SR_TXE;
  uart_tc_at_ = 0;
  uart_timed_ = true;
  uart_overrun_ = false;
  in_irq_ = false;
  console_.clear();
  console_listener_ = nullptr;

  systick_ctrl_ = SysTick_CTRL_CLKSOURCE_Msk;
  systick_load_ = 0;
  systick_start_ = 0;
  systick_start_val_ = 0;
  systick_flag_reported_ = false;
  systick_flag_at_ = UINT64_MAX;

  std::memset(nvic_iser_, 0, sizeof(nvic_iser_));
  std::memset(nvic_ip_, 0, sizeof(nvic_ip_));
  scb_aircr_ = 0xFA050000u;
  std::memset(scb_, 0, sizeof(scb_));

  bus_dev_ = nullptr;
  rec_bus_ = rec_pins_ = rec_countdowns_ = false;
  clear_records();
  bus_count_ = 0;
  bus_observer_ = nullptr;
  countdown_listener_ = nullptr;
  for (int p = 0; p < kPorts; ++p) resolve(p);
  recompute_due();
}

void Board::clear_records() {
  bus_log_.clear();
  pin_log_.clear();
  countdown_log_.clear();
}

// ---------------------------------------------------------------- time

void Board::schedule(uint64_t at, std::function<void()> fn) {
  // The activity count tells on_poll that a listener has done something. An event already due runs
  // before this returns, unless run_due is in progress; then the loop there picks it up.
  ++activity_;
  events_.push(Event{at, seq_++, std::move(fn)});
  recompute_due();
  if (now_ >= next_due_) run_due();
}

// Keeps next_due_ at the earlier of the first event and the time limit, so one comparison with
// now_ shows whether run_due has work. It has to follow each change to the queue or the limit.
void Board::recompute_due() {
  uint64_t due = time_limit_;
  if (!events_.empty() && events_.top().at < due) due = events_.top().at;
  next_due_ = due;
}

void Board::run_due() {
  static bool running = false;
  if (running) return;  // an event's own accesses charge time; they run later
  running = true;
  // Clears the flag also when an event throws StopRun; a flag left set would keep all later events
  // from running.
  struct Guard {
    bool& r;
    ~Guard() { r = false; }
  } guard{running};
  while (!events_.empty() && events_.top().at <= now_) {
    // Copied and popped before the call, because the event may schedule others and change the top
    // of the queue. New events that are already due run in this same loop.
    Event ev = events_.top();
    events_.pop();
    recompute_due();
    ev.fn();
  }
  recompute_due();
  // Tested after the events, so one due exactly at the limit still runs.
  if (now_ >= time_limit_) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "virtual time limit of %.3f s reached", cycles_to_s(time_limit_));
    stop(StopRun::Why::TimeLimit, buf);
  }
}

// Moves the clock in hops that stop at the next event or at the time limit, so an event on the way
// runs at its time and not at t. From 100 to 400 with an event at 150, the clock goes to 150, runs
// the event, then goes to 400.
void Board::advance_to(uint64_t t) {
  while (now_ < t) {
    uint64_t step = t;
    if (!events_.empty() && events_.top().at < step) step = events_.top().at;
    if (time_limit_ < step) step = time_limit_;
    if (step <= now_) step = now_;
    now_ = step;
    run_due();
    if (step == t) break;
  }
}

uint64_t Board::systick_tick_cycles() const { return (systick_ctrl_ & SysTick_CTRL_CLKSOURCE_Msk) ? 1 : 8; }

uint64_t Board::systick_expiry() const {
  // Cycle count at which the running count-down first reaches zero.
  const uint64_t t = systick_tick_cycles();
  // A counter at 0 spends its first tick loading the reload value, hence the extra tick: a reload
  // of 20999 at 8 cycles a tick ends after 21000 * 8 = 168000 cycles. A nonzero start value counts
  // down from there.
  const uint64_t ticks = systick_start_val_ == 0 ? uint64_t(systick_load_) + 1 : systick_start_val_;
  return systick_start_ + ticks * t;
}

uint32_t Board::systick_value_now() const {
  // While the counter is stopped, systick_start_val_ holds its frozen value.
  if ((systick_ctrl_ & SysTick_CTRL_ENABLE_Msk) == 0) return systick_start_val_;
  const uint64_t t = systick_tick_cycles();
  const uint64_t ticks = (now_ - systick_start_) / t;
  if (systick_start_val_ != 0 && ticks <= systick_start_val_) return systick_start_val_ - static_cast<uint32_t>(ticks);
  // After the first reload: the counter runs reload..0 repeatedly.
  const uint64_t first = systick_start_val_ == 0 ? 0 : systick_start_val_;
  const uint64_t since = ticks - first;  // ticks since the counter was last at 0
  if (systick_load_ == 0) return 0;
  const uint64_t period = uint64_t(systick_load_) + 1;
  const uint64_t phase = since % period;
  // With a reload of 9 the period is 10: phase 1 gives 9, phase 9 gives 1 and phase 0 gives 0.
  return phase == 0 ? 0 : systick_load_ + 1 - static_cast<uint32_t>(phase);
}

// The earliest time at which something can change by itself: a queued event or the end of a
// running count-down whose flag has not been reported yet. UINT64_MAX means nothing is pending.
// The time limit is left out because advance_to stops there on its own.
uint64_t Board::next_event_time() const {
  uint64_t t = events_.empty() ? UINT64_MAX : events_.top().at;
  if ((systick_ctrl_ & SysTick_CTRL_ENABLE_Msk) && !systick_flag_reported_ && systick_load_ != 0) {
    const uint64_t e = systick_expiry();
    if (e > now_ && e < t) t = e;
  }
  return t;
}

// Does not return: the exception unwinds through the firmware's own calls as well, which is why
// state flags in this file are restored by small guard objects.
void Board::stop(StopRun::Why why, const std::string& reason) { throw StopRun{why, reason}; }

// ---------------------------------------------------------------- polls

void Board::note_read(uintptr_t addr, uint32_t value) {
  // Counts consecutive reads of one address that give one value. Another address or a changed
  // value starts again at 1, so a loop that alternates between two registers is not taken for a
  // poll.
  if (addr == poll_addr_ && value == poll_value_) {
    if (++poll_count_ >= kPollStart) on_poll(addr, value);
  } else {
    poll_addr_ = addr;
    poll_value_ = value;
    poll_count_ = 1;
  }
}

void Board::on_poll(uintptr_t addr, uint32_t value) {
  // Listeners hear of a poll at its 16th identical read, then at reads 1024, 2048 and so on for as
  // long as the count is not restarted.
  if (!poll_listeners_.empty() && (poll_count_ == kPollStart || poll_count_ % kListenerEvery == 0)) {
    const uint64_t before = activity_;
    PollInfo info{addr, value, poll_count_, describe(addr)};
    for (auto& fn : poll_listeners_) fn(info);
    if (activity_ != before) {
      // A listener answered the poll (pressed a key, ...): let the firmware
      // see it before any time passes.
      poll_count_ = 0;
      return;
    }
  }
  if (poll_count_ < kJumpAfter) return;
  const uint64_t t = next_event_time();
  if (t != UINT64_MAX && t > now_) {
    // Going through advance_to runs the event on arrival. Restarting the count then gives the
    // firmware time to react: listeners are told again after 16 more identical reads, and the next
    // jump needs another 1024.
    advance_to(t);
    poll_count_ = 0;
    return;
  }
  if (t != UINT64_MAX && t <= now_) {
    run_due();
    return;
  }
  // Reached only with no event and no count-down pending. Listeners go on being told up to this
  // point, and one that acts restarts the count, so the run stops only when nobody answers.
  if (poll_count_ >= deadlock_polls_) {
    char buf[64];
    std::snprintf(buf, sizeof buf, " reads 0x%X and nothing can change it", value);
    stop(StopRun::Why::Deadlock, "the firmware waits for ever: " + describe(addr) + std::string(buf));
  }
}

// Gives an address a readable name for poll reports and the deadlock message. It only computes
// from the address, so it costs no board time and changes no register.
std::string Board::describe(uintptr_t addr) const {
  char buf[96];
  if (addr >= kGpioBase && addr < kGpioEnd) {
    const int port = static_cast<int>((addr - kGpioBase) / 0x400);
    const unsigned reg = static_cast<unsigned>((addr & 0x3FF) / 4);
    std::snprintf(buf, sizeof buf, "GPIO%c %s", port_letter(port), reg < 10 ? kGpioRegNames[reg] : "register");
    return buf;
  }
  if (addr >= kBitBandBase && addr < kBitBandBase + 0x02000000u) {
    const uintptr_t off = addr - kBitBandBase;
    const uintptr_t byte = 0x40000000u + off / 32;
    const unsigned bit = static_cast<unsigned>((byte & 3) * 8 + (off % 32) / 4);
    const uintptr_t word = byte & ~uintptr_t(3);
    if (word >= kGpioBase && word < kGpioEnd) {
      const int port = static_cast<int>((word - kGpioBase) / 0x400);
      const unsigned reg = static_cast<unsigned>((word & 0x3FF) / 4);
      std::snprintf(buf, sizeof buf, "pin P%c%u (%s bit-band)", port_letter(port), bit, reg == 4 ? "input" : "output");
      return buf;
    }
    std::snprintf(buf, sizeof buf, "bit %u of 0x%08lX (bit-band)", bit, static_cast<unsigned long>(word));
    return buf;
  }
  if ((addr >> 28) == 6) return ((addr >> 7) & 1) ? "host-bus data port (0x6C000080)" : "host-bus status (0x6C00007E)";
  if (addr >= kUsart1Base && addr < kUsart1Base + 0x20) return addr == kUsart1Base ? "USART1 SR" : "USART1 register";
  if (addr >= kSysTickBase && addr < kSysTickBase + 0x10) return addr == kSysTickBase ? "SysTick CTRL" : "SysTick register";
  std::snprintf(buf, sizeof buf, "address 0x%08lX", static_cast<unsigned long>(addr));
  return buf;
}

// ---------------------------------------------------------------- seam

uint32_t Board::read(uintptr_t addr, int width) {
  // The external bus has its own timing, recording and poll tracking in fsmc_read, so it leaves
  // before the peripheral cost is charged.
  if ((addr >> 28) == 6) return fsmc_read(addr);
  charge(kPeriphCost);
  uint32_t v = 0;
  // Registers are modelled as 32-bit words; the shift brings the addressed part down. A byte read
  // at 0x40020011 takes the word at 0x40020010, shifts it by 8 and so returns pins 8 to 15 of port
  // A. An address that matches no range below reads as 0.
  const unsigned shift = static_cast<unsigned>((addr & 3) * 8);
  const uintptr_t word = addr & ~uintptr_t(3);
  if (addr >= kBitBandBase && addr < kBitBandBase + 0x02000000u) {
    v = bitband_read(addr);
  } else if (word >= kGpioBase && word < kGpioEnd) {
    v = gpio_read(static_cast<int>((word - kGpioBase) / 0x400), static_cast<unsigned>(word & 0x3FF)) >> shift;
  } else if (word >= kRccBase && word < kRccBase + 0x80) {
    v = rcc_[(word - kRccBase) / 4] >> shift;
  } else if (word == kFlashBase) {
    v = flash_acr_ >> shift;
  } else if (word >= kUsart1Base && word < kUsart1Base + 0x20) {
    v = usart_read(static_cast<unsigned>(word - kUsart1Base)) >> shift;
  } else if (word >= kSysTickBase && word < kSysTickBase + 0x10) {
    v = systick_read(static_cast<unsigned>(word - kSysTickBase)) >> shift;
  } else if (word >= kNvicBase && word < kNvicBase + 0x20) {
    v = nvic_iser_[(word - kNvicBase) / 4] >> shift;
  } else if (word >= kNvicBase + 0x300 && word < kNvicBase + 0x400) {
    const unsigned i = static_cast<unsigned>(word - kNvicBase - 0x300);
    // Priorities are stored one byte per interrupt, so a word is put together from four of them,
    // lowest interrupt in the lowest byte.
    v = (uint32_t(nvic_ip_[i]) | uint32_t(nvic_ip_[i + 1]) << 8 | uint32_t(nvic_ip_[i + 2]) << 16 |
         uint32_t(nvic_ip_[i + 3]) << 24) >> shift;
  } else if (word == kScbBase + 0x0C) {
    v = scb_aircr_ >> shift;
  } else if (word >= kScbBase && word < kScbBase + 0x100) {
    v = scb_[(word - kScbBase) / 4] >> shift;
  } else if (word >= kFsmcRegBase && word < kFsmcRegBase + 0x20) {
    v = fsmc_btcr_[(word - kFsmcRegBase) / 4] >> shift;
  } else if (word >= kFsmcRegBase + 0x104 && word < kFsmcRegBase + 0x120) {
    v = fsmc_bwtr_[(word - kFsmcRegBase - 0x104) / 4] >> shift;
  }
  if (width == 8) v &= 0xFFu;
  if (width == 16) v &= 0xFFFFu;
  // The value is noted after the width is cut, so changes in bits the firmware does not read leave
  // its poll unbroken.
  note_read(addr, v);
  return v;
}

void Board::write(uintptr_t addr, uint32_t value, int width) {
  if ((addr >> 28) == 6) {
    fsmc_write(addr, static_cast<uint16_t>(value));
    return;
  }
  charge(kPeriphCost);
  note_write();
  const unsigned shift = static_cast<unsigned>((addr & 3) * 8);
  const uintptr_t word = addr & ~uintptr_t(3);
  // Marks the bits this access covers, so that merge keeps the rest of the register. A 16-bit
  // write of 0x00AB at offset 2 has shift 16, mask 0xFFFF0000 and v 0x00AB0000.
  uint32_t mask = width == 32 ? 0xFFFFFFFFu : width == 16 ? (0xFFFFu << shift) : (0xFFu << shift);
  const uint32_t v = value << shift;
  auto merge = [&](uint32_t old) { return (old & ~mask) | (v & mask); };
  if (addr >= kBitBandBase && addr < kBitBandBase + 0x02000000u) {
    bitband_write(addr, value);
  } else if (word >= kGpioBase && word < kGpioEnd) {
    const int port = static_cast<int>((word - kGpioBase) / 0x400);
    const unsigned off = static_cast<unsigned>(word & 0x3FF);
    // BSRR halves written alone act on their own half only.
    gpio_write(port, off, off == 0x18 ? (v & mask) : merge(gpio_[port].r[(off / 4) & 15]));
  } else if (word >= kRccBase && word < kRccBase + 0x80) {
    uint32_t& r = rcc_[(word - kRccBase) / 4];
    r = merge(r);
    if (word == kRccBase) {
      // Oscillators and the PLL report ready as soon as they are switched on.
      if (r & (1u << 16)) r |= 1u << 17;  // HSEON -> HSERDY
      if (r & (1u << 24)) r |= 1u << 25;  // PLLON -> PLLRDY
    }
    if (word == kRccBase + 0x08) {
      // The system clock switch takes effect at once: SWS follows SW.
      r = (r & ~0xCu) | ((r & 3u) << 2);
    }
  } else if (word == kFlashBase) {
    flash_acr_ = merge(flash_acr_);
  } else if (word >= kUsart1Base && word < kUsart1Base + 0x20) {
    const unsigned off = static_cast<unsigned>(word - kUsart1Base);
    // Merges with the stored word and not through usart_read, which would clear RXNE when the data
    // register is written.
    usart_write(off, merge(usart_.r[off / 4]));
  } else if (word >= kSysTickBase && word < kSysTickBase + 0x10) {
    const unsigned off = static_cast<unsigned>(word - kSysTickBase);
    // A full-width write skips systick_read, because reading CTRL can move the clock and use up
    // COUNTFLAG.
    systick_write(off, width == 32 ? value : merge(systick_read(off)));
  } else if (word >= kNvicBase && word < kNvicBase + 0x20) {
    // Set-enable register: ones enable and zeros change nothing. A received byte may already be
    // waiting for this enable, so delivery is tried at once.
    nvic_iser_[(word - kNvicBase) / 4] |= v & mask;
    usart_maybe_interrupt();
  } else if (word >= kNvicBase + 0x80 && word < kNvicBase + 0xA0) {
    // Clear-enable register: ones disable, and zeros leave the interrupt as it was.
    nvic_iser_[(word - kNvicBase - 0x80) / 4] &= ~(v & mask);
  } else if (word >= kNvicBase + 0x300 && word < kNvicBase + 0x400) {
    const unsigned i = static_cast<unsigned>(word - kNvicBase - 0x300);
    for (unsigned b = 0; b < 4; ++b) {
      if (mask & (0xFFu << (b * 8))) nvic_ip_[i + b] = static_cast<uint8_t>(v >> (b * 8));
    }
  } else if (word == kScbBase + 0x0C) {
    // AIRCR takes writes only with the key 0x05FA in the top half; it reads
    // back 0xFA05 there.
    if ((value >> 16) == 0x05FA) scb_aircr_ = 0xFA050000u | (value & 0x0700u);
  } else if (word >= kScbBase && word < kScbBase + 0x100) {
    uint32_t& r = scb_[(word - kScbBase) / 4];
    r = merge(r);
  } else if (word >= kFsmcRegBase && word < kFsmcRegBase + 0x20) {
    uint32_t& r = fsmc_btcr_[(word - kFsmcRegBase) / 4];
    r = merge(r);
  } else if (word >= kFsmcRegBase + 0x104 && word < kFsmcRegBase + 0x120) {
    uint32_t& r = fsmc_bwtr_[(word - kFsmcRegBase - 0x104) / 4];
    r = merge(r);
  }
}

// Lets a caller look at the bus timing registers without charging time or counting as a read by
// the firmware; other offsets give 0.
uint32_t Board::fsmc_reg(unsigned offset) const {
  if (offset < 0x20) return fsmc_btcr_[offset / 4];
  if (offset >= 0x104 && offset < 0x120) return fsmc_bwtr_[(offset - 0x104) / 4];
  return 0;
}

bool Board::fsmc_enabled() const { return (fsmc_btcr_[6] & 1u) != 0; }

uint64_t Board::fsmc_write_cost() const {
  // Mode A write: address setup, data setup and one cycle to release; in
  // extended mode the write timing register governs writes.
  const uint32_t bcr = fsmc_btcr_[6];
  const uint32_t t = (bcr & FSMC_ExtendedMode_Enable) ? fsmc_bwtr_[6] : fsmc_btcr_[7];
  // The low four bits are the address setup and bits 8 to 15 the data setup. With the reset value
  // 0x0FFFFFFF a write costs 15 + 255 + 2 = 272 cycles.
  return (t & 0xFu) + ((t >> 8) & 0xFFu) + 2;
}

uint64_t Board::fsmc_read_cost() const {
  const uint32_t t = fsmc_btcr_[7];
  return (t & 0xFu) + ((t >> 8) & 0xFFu) + 2;
}

// Counts bus cycles even with recording off; the log and the observer are optional. Writes are
// recorded before the device gets the word, reads after it has supplied one.
void Board::record_cycle(BusKind k, uint16_t v) {
  ++bus_count_;
  if (rec_bus_ || bus_observer_) {
    BusCycle c{now_, k, v};
    if (rec_bus_) bus_log_.push_back(c);
    if (bus_observer_) bus_observer_(c);
  }
}

void Board::fsmc_write(uintptr_t addr, uint16_t v) {
  charge(fsmc_write_cost());
  note_write();
  // Address bit 7 acts as the register-select line: 0x6C000080 has it set and means data,
  // 0x6C00007E has it clear and means command or status.
  const bool data = (addr >> 7) & 1;
  record_cycle(data ? BusKind::DataWrite : BusKind::CmdWrite, v);
  if (bus_dev_ != nullptr) bus_dev_->bus_write(data, v);
}

uint16_t Board::fsmc_read(uintptr_t addr) {
  charge(fsmc_read_cost());
  const bool data = (addr >> 7) & 1;
  // A floating bus reads as all ones.
  const uint16_t v = bus_dev_ != nullptr ? bus_dev_->bus_read(data) : 0xFFFF;
  record_cycle(data ? BusKind::DataRead : BusKind::StatusRead, v);
  // Noting bus reads lets a wait on the display's status count as a poll like any register wait.
  // The low address bit is dropped because the bus is 16 bits wide.
  note_read(addr & ~uintptr_t(1), v);
  return v;
}

// ---------------------------------------------------------------- GPIO

int Board::mode(Port p, int pin) const { return (gpio_[static_cast<int>(p)].r[0] >> (pin * 2)) & 3; }
int Board::pull(Port p, int pin) const { return (gpio_[static_cast<int>(p)].r[3] >> (pin * 2)) & 3; }
uint16_t Board::output_latch(Port p) const { return static_cast<uint16_t>(gpio_[static_cast<int>(p)].r[5]); }

uint32_t Board::gpio_read(int port, unsigned off) {
  // The input register is not stored with the others; it is whatever resolve last worked out.
  if (off == 0x10) return levels_[port];
  if (off == 0x18) return 0;  // BSRR reads as 0
  return gpio_[port].r[(off / 4) & 15];
}

void Board::gpio_write(int port, unsigned off, uint32_t v) {
  Gpio& g = gpio_[port];
  switch (off) {
    case 0x10:
      return;  // IDR is read-only
    case 0x18:
      // The low half sets latch bits and the high half clears them, with set winning: 0x00080000
      // clears bit 3, while 0x00080008 leaves it at 1 because ~v removes the clear.
      g.r[5] = (g.r[5] | (v & 0xFFFFu)) & ~((v >> 16) & ~v & 0xFFFFu);
      break;
    case 0x14:
      g.r[5] = v & 0xFFFFu;
      break;
    default:
      g.r[(off / 4) & 15] = v;
      break;
  }
  // Mode, type, pull and latch all take part in the level, so each accepted write recomputes the
  // port.
  resolve(port);
}

// Works out the 16 levels of a port from its mode, latch, output type, pulls and what devices
// drive, then logs and announces the pins that changed. An unchanged port returns early, which is
// also what ends the recursion when a device answers a change by calling drive.
void Board::resolve(int port) {
  const Gpio& g = gpio_[port];
  uint16_t lv = 0;
  for (int pin = 0; pin < 16; ++pin) {
    const uint16_t bit = static_cast<uint16_t>(1u << pin);
    const unsigned md = (g.r[0] >> (pin * 2)) & 3;
    const unsigned pu = (g.r[3] >> (pin * 2)) & 3;
    const bool latch = g.r[5] & bit;
    const bool od = g.r[1] & bit;
    bool level;
    auto as_input = [&]() {
      // A device's drive comes before the pull, and the pull before the remembered level.
      if (ext_low_[port] & bit) return false;
      if (ext_high_[port] & bit) return true;
      if (pu == 1) return true;
      if (pu == 2) return false;
      return (floating_last_[port] & bit) != 0;  // a floating pin keeps its last level
    };
    if (md == 1) {
      // Open drain with the latch at 1 lets go of the line, so a device or the pull decides; this
      // is how a device can answer on a shared data line. Push-pull follows the latch, except that
      // a device holding the pin low wins.
      level = od ? (latch && as_input()) : (latch && !(ext_low_[port] & bit));
    } else if (md == 2) {
      level = true;  // owned by the peripheral (FSMC, USART)
    } else if (md == 3) {
      level = false;
    } else {
      level = as_input();
    }
    if (level) lv |= bit;
  }
  floating_last_[port] = lv;
  const uint16_t changed = lv ^ levels_[port];
  if (changed == 0) return;
  // Stored before the devices are told, so a device that reads levels in pins_changed sees the new
  // ones.
  levels_[port] = lv;
  if (rec_pins_) {
    for (int pin = 0; pin < 16; ++pin) {
      if (changed & (1u << pin)) {
        pin_log_.push_back(PinChange{now_, static_cast<uint8_t>(port), static_cast<uint8_t>(pin),
                                     static_cast<uint8_t>((lv >> pin) & 1)});
      }
    }
  }
  // Devices that keep answering each other's changes would recurse without end. Past this depth
  // the levels and the log are still updated, but devices are no longer told.
  if (resolve_depth_ > 16) return;
  ++resolve_depth_;
  struct Depth {
    int& d;
    ~Depth() { --d; }
  } depth{resolve_depth_};
  // Copy: a device may attach or detach others while being told.
  const auto devs = pin_devs_;
  for (const PinDev& d : devs) {
    if (d.mask & (1u << port)) d.dev->pins_changed(port, changed);
  }
}

// Bit n of port_mask asks for changes on port n. The pointer is kept without ownership, so a
// device has to be removed before it is destroyed. One added twice is told twice, and
// remove_pin_device takes off one entry per call.
void Board::add_pin_device(PinDevice* dev, uint32_t port_mask) { pin_devs_.push_back(PinDev{dev, port_mask}); }

void Board::remove_pin_device(PinDevice* dev) {
  for (size_t i = 0; i < pin_devs_.size(); ++i) {
    if (pin_devs_[i].dev == dev) {
      pin_devs_.erase(pin_devs_.begin() + static_cast<long>(i));
      return;
    }
  }
}

// Each pin has one external drive, and a new one replaces the last, whichever device set it. Low
// and High therefore cannot both be set for a pin. Repeating the current drive does nothing, so it
// neither counts as activity nor disturbs a poll.
void Board::drive(Port p, int pin, Drive d) {
  const int port = static_cast<int>(p);
  const uint16_t bit = static_cast<uint16_t>(1u << pin);
  const uint16_t lo = ext_low_[port], hi = ext_high_[port];
  ext_low_[port] = static_cast<uint16_t>((lo & ~bit) | (d == Drive::Low ? bit : 0));
  ext_high_[port] = static_cast<uint16_t>((hi & ~bit) | (d == Drive::High ? bit : 0));
  if (ext_low_[port] != lo || ext_high_[port] != hi) {
    ++activity_;
    note_write();
    resolve(port);
  }
}

// KEY0 to KEY2 pull their pin low and WK_UP drives its pin high. Release only stops driving: the
// pin goes back to its pull, and an input with no pull keeps the pressed level. An unknown name is
// ignored.
void Board::set_key(const std::string& name, bool pressed) {
  if (name == "KEY0") {
    drive(Port::E, 4, pressed ? Drive::Low : Drive::None);
  } else if (name == "KEY1") {
    drive(Port::E, 3, pressed ? Drive::Low : Drive::None);
  } else if (name == "KEY2") {
    drive(Port::E, 2, pressed ? Drive::Low : Drive::None);
  } else if (name == "WK_UP") {
    drive(Port::A, 0, pressed ? Drive::High : Drive::None);
  }
}

bool Board::led(int n) const {
  const int pin = n == 0 ? 9 : 10;
  // The LEDs light on a low output. The mode is checked too, because a pin not yet set up as an
  // output can also read low.
  return mode(Port::F, pin) == 1 && level(Port::F, pin) == 0;
}

// Each peripheral bit has its own alias word: 32 alias bytes per byte, 4 per bit. For 0x4242020C
// the offset is 0x42020C, giving byte 0x40021010 (the input register of port E) and bit 3, so this
// reads PE3. USART1 is read from the stored registers, so RXNE stays as it is.
uint32_t Board::bitband_read(uintptr_t alias) {
  const uintptr_t off = alias - kBitBandBase;
  const uintptr_t byte = 0x40000000u + off / 32;
  const unsigned bit = static_cast<unsigned>((byte & 3) * 8 + (off % 32) / 4);
  const uintptr_t word = byte & ~uintptr_t(3);
  uint32_t w = 0;
  if (word >= kGpioBase && word < kGpioEnd) {
    w = gpio_read(static_cast<int>((word - kGpioBase) / 0x400), static_cast<unsigned>(word & 0x3FF));
  } else if (word >= kUsart1Base && word < kUsart1Base + 0x20) {
    w = usart_.r[(word - kUsart1Base) / 4];
  } else if (word >= kRccBase && word < kRccBase + 0x80) {
    w = rcc_[(word - kRccBase) / 4];
  }
  return (w >> bit) & 1u;
}

void Board::bitband_write(uintptr_t alias, uint32_t v) {
  const uintptr_t off = alias - kBitBandBase;
  const uintptr_t byte = 0x40000000u + off / 32;
  const unsigned bit = static_cast<unsigned>((byte & 3) * 8 + (off % 32) / 4);
  const uintptr_t word = byte & ~uintptr_t(3);
  if (word >= kGpioBase && word < kGpioEnd) {
    const int port = static_cast<int>((word - kGpioBase) / 0x400);
    const unsigned o = static_cast<unsigned>(word & 0x3FF);
    // Changes one bit in the stored register and writes the whole back through gpio_write, so
    // levels and devices follow as they do for a word write.
    const uint32_t old = gpio_[port].r[(o / 4) & 15];
    gpio_write(port, o, (v & 1u) ? (old | (1u << bit)) : (old & ~(1u << bit)));
  } else if (word >= kRccBase && word < kRccBase + 0x80) {
    uint32_t& r = rcc_[(word - kRccBase) / 4];
    r = (v & 1u) ? (r | (1u << bit)) : (r & ~(1u << bit));
  }
}

// ---------------------------------------------------------------- USART1

uint32_t Board::usart_read(unsigned off) {
  if (off == 0x04) {
    const uint32_t d = usart_.r[1] & 0x1FFu;
    // Taking the byte frees the receiver; while RXNE stays set, the next byte to arrive is lost.
    usart_.r[0] &= ~USART_SR_RXNE;
    return d;
  }
  return usart_.r[(off / 4) & 7];
}

void Board::usart_write(unsigned off, uint32_t v) {
  if (off == 0x00) {
    // Only RXNE and TC can be cleared by software.
    usart_.r[0] &= v | ~(USART_SR_RXNE | USART_SR_TC);
    return;
  }
  if (off == 0x04) {
    // The byte reaches the console at once; only the TC and TXE flags wait for the character time,
    // and with uart_timed_ off they are not touched.
    const uint8_t b = static_cast<uint8_t>(v);
    console_.push_back(ConsoleByte{now_, b});
    if (console_listener_) console_listener_(b);
    if (uart_timed_) {
      // Ten bits at the programmed rate; USART1 runs at APB2 = HCLK / 2.
      const uint32_t brr = usart_.r[2] != 0 ? usart_.r[2] : 729;
      // With a divider of 729 a character takes 729 * 2 * 10 = 14580 cycles.
      const uint64_t char_time = uint64_t(brr) * 2 * 10;
      usart_.r[0] &= ~(USART_SR_TC | USART_SR_TXE);
      const uint64_t done = now_ + char_time;
      uart_tc_at_ = done;
      schedule(done, [this, done] {
        // A byte written before the last one has finished moves uart_tc_at_ on, so the older event
        // finds a different time and leaves the flags clear until the newer byte is done.
        if (uart_tc_at_ == done) usart_.r[0] |= USART_SR_TC | USART_SR_TXE;
      });
    }
    return;
  }
  usart_.r[(off / 4) & 7] = v;
  // A byte may have arrived before its interrupt was enabled in CR1; it is delivered now.
  if (off == 0x0C) usart_maybe_interrupt();
}

void Board::uart_send_to_firmware(uint8_t byte, uint64_t at) {
  // The receiver's state is tested when the byte arrives, not when it is queued. With USART1 or
  // its receiver switched off the byte is dropped without a flag. Two bytes for the same moment
  // both get through only if the interrupt handler reads the first at once.
  schedule(at, [this, byte] {
    if (usart_.r[0] & USART_SR_RXNE) {
      uart_overrun_ = true;  // the previous byte was not read in time: this one is lost
      usart_.r[0] |= 1u << 3;  // ORE
      return;
    }
    if ((usart_.r[3] & USART_CR1_UE) == 0 || (usart_.r[3] & USART_CR1_RE) == 0) return;
    usart_.r[1] = byte;
    usart_.r[0] |= USART_SR_RXNE;
    usart_maybe_interrupt();
  });
}

void Board::usart_maybe_interrupt() {
  // The handler is called as a plain function, inside whatever access or event made its conditions
  // true, and is not entered again while it runs. It needs RXNE, its enable in CR1 and the NVIC
  // enable, so the places that set one of these call this method.
  if (in_irq_ || USART1_IRQHandler == nullptr) return;
  if ((usart_.r[3] & USART_CR1_RXNEIE) == 0 || (usart_.r[0] & USART_SR_RXNE) == 0) return;
  if (!nvic_enabled(USART1_IRQn)) return;
  in_irq_ = true;
  // Resets the flag also when the handler's accesses end the run by an exception.
  struct Clear {
    bool& f;
    ~Clear() { f = false; }
  } clear{in_irq_};
  const uintptr_t pa = poll_addr_;
  const uint32_t pv = poll_value_;
  const uint64_t pc = poll_count_;
  USART1_IRQHandler();
  // The handler's accesses are not part of the main thread's poll.
  poll_addr_ = pa;
  poll_value_ = pv;
  poll_count_ = pc;
}

// ---------------------------------------------------------------- SysTick

uint32_t Board::systick_reg(unsigned offset) const {
  // Shows the registers without the side effects of systick_read: no clock jump, and COUNTFLAG is
  // not reported.
  switch (offset) {
    case 0x00: return systick_ctrl_;
    case 0x04: return systick_load_;
    case 0x08: return systick_value_now();
    default: return 0;
  }
}

uint32_t Board::systick_read(unsigned off) {
  switch (off) {
    case 0x00: {
      const bool enabled = systick_ctrl_ & SysTick_CTRL_ENABLE_Msk;
      if (enabled && !systick_flag_reported_ && systick_load_ != 0) {
        // A count-down poll: jump straight to its end, or to an earlier event.
        uint64_t e = systick_expiry();
        if (e > now_) {
          const uint64_t ev = events_.empty() ? UINT64_MAX : events_.top().at;
          // If an event comes first, the clock stops there and this read returns without
          // COUNTFLAG; the firmware's next read carries on towards the end of the count-down.
          advance_to(ev < e ? ev : e);
          e = systick_expiry();  // an event's handler may have touched SysTick
        }
        if ((systick_ctrl_ & SysTick_CTRL_ENABLE_Msk) && !systick_flag_reported_ && now_ >= e) {
          // COUNTFLAG is given to one read per count-down; a write to the current-value register
          // arms it again.
          systick_flag_reported_ = true;
          // An end of 0 marks the last record as still running.
          if (rec_countdowns_ && !countdown_log_.empty() && countdown_log_.back().end == 0) {
            countdown_log_.back().end = now_;
          }
          return systick_ctrl_ | SysTick_CTRL_COUNTFLAG_Msk;
        }
      }
      return systick_ctrl_;
    }
    case 0x04: return systick_load_;
    case 0x08: return systick_value_now();
    case 0x0C: return 0x40000000u | 21000u;  // no reference clock; 1 ms at HCLK/8
    default: return 0;
  }
}

void Board::systick_write(unsigned off, uint32_t v) {
  switch (off) {
    case 0x00: {
      const bool was = systick_ctrl_ & SysTick_CTRL_ENABLE_Msk;
      // Taken before CTRL changes, since the calculation depends on the old enable bit and clock
      // source.
      const uint32_t cur = systick_value_now();
      systick_ctrl_ = v & (SysTick_CTRL_ENABLE_Msk | SysTick_CTRL_TICKINT_Msk | SysTick_CTRL_CLKSOURCE_Msk);
      const bool is = systick_ctrl_ & SysTick_CTRL_ENABLE_Msk;
      if (!was && is) {
        // Counting starts from the value held in systick_start_val_, which is 0 after a write to
        // the current-value register and the frozen count after a pause.
        systick_start_ = now_;
        if (rec_countdowns_) countdown_log_.push_back(Countdown{now_, systick_load_, 0});
        if (countdown_listener_) countdown_listener_(systick_load_);
        if (systick_load_ == 0 && systick_start_val_ == 0) {
          stop(StopRun::Why::Fault, "SysTick started with a reload of 0: the count-down would never end");
        }
      } else if (was && !is) {
        systick_start_val_ = cur;
      } else if (was && is) {
        // The new CTRL value may change the tick length, so the count is restarted from its
        // present value at the present time; ticks already counted keep their old length.
        systick_start_ = now_;
        systick_start_val_ = cur;
      }
      if (systick_ctrl_ & SysTick_CTRL_TICKINT_Msk) {
        stop(StopRun::Why::Fault, "SysTick interrupt enabled: this firmware runs SysTick polled");
      }
      break;
    }
    case 0x04:
      systick_load_ = v & SysTick_LOAD_RELOAD_Msk;
      break;
    case 0x08:
      // Any write clears the counter and COUNTFLAG.
      systick_start_val_ = 0;
      systick_start_ = now_;
      systick_flag_reported_ = false;
      break;
    default:
      break;
  }
}

// AIRCR is kept apart from the other words because it takes writes only with its key.
uint32_t Board::scb_reg(unsigned offset) const {
  if (offset == 0x0C) return scb_aircr_;
  return scb_[(offset / 4) & 63];
}

std::string Board::console_text() const {
  std::string s;
  s.reserve(console_.size());
  for (const ConsoleByte& b : console_) s.push_back(static_cast<char>(b.byte));
  return s;
}

}  // namespace vb

// ---------------------------------------------------------------- the seam
uint32_t hw_read32(uintptr_t addr) { return vb::Board::get().read(addr, 32); }
// Bus addresses go straight to fsmc_read, where Board::read would send them too, so value and cost
// are the same either way.
uint16_t hw_read16(uintptr_t addr) {
  vb::Board& b = vb::Board::get();
  if ((addr >> 28) == 6) return b.fsmc_read(addr);
  return static_cast<uint16_t>(b.read(addr, 16));
}
uint8_t hw_read8(uintptr_t addr) { return static_cast<uint8_t>(vb::Board::get().read(addr, 8)); }
void hw_write32(uintptr_t addr, uint32_t value) { vb::Board::get().write(addr, value, 32); }
// Bus writes take the same short way to fsmc_write; other addresses go through Board::write with a
// width of 16, which keeps the other half of an ordinary register.
void hw_write16(uintptr_t addr, uint16_t value) {
  vb::Board& b = vb::Board::get();
  if ((addr >> 28) == 6) {
    b.fsmc_write(addr, value);
    return;
  }
  b.write(addr, value, 16);
}
void hw_write8(uintptr_t addr, uint8_t value) { vb::Board::get().write(addr, value, 8); }
