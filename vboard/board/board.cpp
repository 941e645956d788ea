// The bus fabric: the virtual clock and its events, poll detection, and the
// address decoding that sends each load and store of the firmware to the
// peripheral model that owns the address.
#include "vboard/board.h"

#include <algorithm>
#include <cstdio>

#include "stm32f4xx.h"
#include "vboard/address_map.h"

namespace vb {

namespace {

constexpr uint64_t kListenerEvery = 1024;  // listeners hear of a long poll this often
// Identical reads before the clock may jump to the next event. Bounded
// firmware loops that read a pin back to back (an acknowledge wait gives up
// after 251 readings) stay below it, so their own duration is kept.
constexpr uint64_t kJumpAfter = 1024;

}  // namespace

// The models are handed the board while it is still being constructed. reset() runs once they all
// exist and gives the board its starting state.
Board::Board() : gpio_(*this), usart_(*this), nvic_(*this), systick_(*this) { reset(); }

// Returns the board to time 0 and drops queued events, poll listeners, the time limit and the
// chosen CPU back-end, so a caller sets those again afterwards. The order matters for the clock:
// hclk_hz_ is read only after start_clocks() has set the RCC up. activity_ is left alone, because
// it is only compared for change.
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
  interrupted_.clear();
  cpu_ = &host_cpu();
  uncounted_ = false;

  gpio_.reset();
  // The PC build starts at main, with the clocks the start-up code sets.
  rcc_.reset();
  rcc_.start_clocks();
  hclk_hz_ = rcc_.hclk_hz();
  tick_rem_ = 0;
  fsmc_.reset();
  usart_.reset();
  systick_.reset();
  nvic_.reset();
  for (int p = 0; p < kPorts; ++p) gpio_.resolve(p);
  recompute_due();
}

void Board::clear_records() {
  fsmc_.clear_record();
  gpio_.clear_record();
  systick_.clear_record();
}

// ---------------------------------------------------------------- CPU back-end

void Board::set_cpu(CpuBackend* cpu) {
  // Null selects the host CPU. A back-end that starts at reset runs the start-up code itself, so
  // the RCC goes back to its reset state and hclk_hz_ follows it.
  cpu_ = cpu != nullptr ? cpu : &host_cpu();
  if (cpu_->starts_at_reset()) {
    rcc_.reset();
    clocks_changed();
  }
}

int Board::pending_interrupt() const {
  uint32_t lines[Nvic::kWords];
  for (unsigned w = 0; w < Nvic::kWords; ++w) lines[w] = nvic_.enabled_pending_word(w);
  return nvic_.best(lines);
}

// Gives the interrupt lines held by peripherals as one 32-bit NVIC word. USART1_IRQn is 37, so an
// asserted USART1 shows as bit 5 of word 1 and the other words read 0.
uint32_t Board::asserted_lines(unsigned word) const {
  constexpr unsigned usart1 = static_cast<unsigned>(USART1_IRQn);
  return word == usart1 / 32 && usart_.irq_asserted() ? 1u << (usart1 % 32) : 0u;
}

void Board::request_interrupt() {
  nvic_.sample();
  cpu_->interrupt_request();
}

// The poll run of the interrupted code is saved on a stack, one entry per nesting level. The
// handler's own register reads then cannot break or lengthen the count of the loop it interrupted,
// and exit_interrupt() puts that count back.
void Board::enter_interrupt(int irq) {
  nvic_.enter(irq);
  interrupted_.push_back(PollState{poll_addr_, poll_value_, poll_count_});
}

void Board::exit_interrupt() {
  nvic_.exit();
  if (interrupted_.empty()) return;
  const PollState s = interrupted_.back();
  interrupted_.pop_back();
  poll_addr_ = s.addr;
  poll_value_ = s.value;
  poll_count_ = s.count;
}

// ---------------------------------------------------------------- time

namespace {
using u128 = unsigned __int128;
}

// Converts CPU cycles at the present HCLK into ticks of kHclkHz, rounded up. With the two rates at
// 3 to 4, 10 cycles give 40/3, so 14 ticks. The product is formed in 128 bits because cycles times
// a frequency can exceed 64.
uint64_t Board::hclk_ticks(uint64_t cycles) const {
  if (hclk_hz_ == kHclkHz) return cycles;
  return static_cast<uint64_t>((u128(cycles) * kHclkHz + hclk_hz_ - 1) / hclk_hz_);
}

// Like hclk_ticks(), but the fraction is carried to the next call instead of rounded up, so many
// short charges add up exactly. At rates of 3 to 4, three calls of 1 cycle return 1, 1 and 2
// ticks: 4 in all, where rounding up each time would give 6.
uint64_t Board::hclk_ticks_kept(uint64_t cycles) {
  const u128 num = u128(cycles) * kHclkHz + tick_rem_;
  tick_rem_ = static_cast<uint64_t>(num % hclk_hz_);
  return static_cast<uint64_t>(num / hclk_hz_);
}

void Board::clocks_changed() {
  // An RCC write that leaves HCLK as it was must keep the carried fraction. After a real change it
  // is dropped, since tick_rem_ counts in units of the old rate.
  if (rcc_.hclk_hz() == hclk_hz_) return;
  hclk_hz_ = rcc_.hclk_hz();
  tick_rem_ = 0;
  systick_.clock_changed();
}

void Board::rcc_written(bool ok, const std::string& problem) {
  // stop() throws, so the clocks are not re-read after a refused write.
  if (!ok) stop(StopRun::Why::Fault, problem);
  clocks_changed();
}

// Raising activity_ is how on_poll() learns that a listener has answered. An event already due
// runs before this returns, unless another event is running; then the loop in run_due() picks it
// up afterwards.
void Board::schedule(uint64_t at, std::function<void()> fn) {
  ++activity_;
  events_.push(Event{at, seq_++, std::move(fn)});
  recompute_due();
  if (now_ >= next_due_) run_due();
}

// next_due_ is the earlier of the first event and the time limit, so one comparison with now_
// tells whether run_due() has work.
void Board::recompute_due() {
  uint64_t due = time_limit_;
  if (!events_.empty() && events_.top().at < due) due = events_.top().at;
  next_due_ = due;
}

void Board::run_due() {
  static bool running = false;
  if (running) return;  // an event's own accesses charge time; they run later
  running = true;
  // An event may throw, as stop() does. The guard clears the flag on that path too; otherwise no
  // event would run again.
  struct Guard {
    bool& r;
    ~Guard() { r = false; }
  } guard{running};
  while (!events_.empty() && events_.top().at <= now_) {
    // The event is copied and removed before it is called, because its function may schedule
    // others and so change the queue. next_due_ is brought up to date first for the same reason.
    Event ev = events_.top();
    events_.pop();
    recompute_due();
    ev.fn();
  }
  recompute_due();
  // Checked after the loop, so events due exactly at the limit still run before the run is ended.
  if (now_ >= time_limit_) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "board time limit of %.3f s reached", cycles_to_s(time_limit_));
    stop(StopRun::Why::TimeLimit, buf);
  }
}

// Moves the clock in steps that stop at each event, so an event sees its own due time in now_.
// From 100 to 200 with events at 150 and 180, the clock stops at 150, 180 and 200.
void Board::advance_to(uint64_t t) {
  while (now_ < t) {
    uint64_t step = t;
    if (!events_.empty() && events_.top().at < step) step = events_.top().at;
    if (time_limit_ < step) step = time_limit_;
    // An overdue event gives a step in the past; the clock stays where it is instead of running
    // backwards.
    if (step <= now_) step = now_;
    now_ = step;
    run_due();
    if (step == t) break;
  }
}

uint64_t Board::next_event_time() const { return events_.empty() ? UINT64_MAX : events_.top().at; }

// Never returns. Callers such as load_word() rely on this and have no return value after it. The
// firmware's position is added unless the run simply finished.
void Board::stop(StopRun::Why why, const std::string& reason) {
  StopRun s{why, reason};
  if (why != StopRun::Why::Done && cpu_ != nullptr) s.where = cpu_->where();
  throw s;
}

// ---------------------------------------------------------------- polls

void Board::on_poll(uintptr_t addr, uint32_t value) {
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
  // Past this point the loop is taken to be waiting, and time may skip ahead. After a jump the
  // count restarts at 0, so the firmware must repeat the read in full before the next one.
  if (poll_count_ < kJumpAfter) return;
  uint64_t t = next_event_time();
  // A poll of SysTick's CTRL ends at its next wrap, when COUNTFLAG sets.
  if (addr == kSysTickBase) t = std::min(t, systick_.next_wrap());
  if (t != UINT64_MAX && t > now_) {
    advance_to(t);
    poll_count_ = 0;
    return;
  }
  if (t != UINT64_MAX && t <= now_) {
    run_due();
    return;
  }
  // Reached only when no event is queued and, for SysTick's CTRL, no wrap is to come. The high
  // count leaves listeners many chances to answer before the run is ended as a deadlock.
  if (poll_count_ >= deadlock_polls_) {
    char buf[64];
    std::snprintf(buf, sizeof buf, " reads 0x%X and nothing can change it", value);
    stop(StopRun::Why::Deadlock, "the firmware waits for ever: " + describe(addr) + std::string(buf));
  }
}

std::string Board::describe(uintptr_t addr) const {
  char buf[96];
  if (in_gpio(addr)) {
    std::snprintf(buf, sizeof buf, "GPIO%c %s", port_letter(gpio_port_of(addr)), gpio_reg_name(gpio_offset_of(addr) / 4));
    return buf;
  }
  if (in_bitband(addr)) {
    // For example, alias 0x42428224 stands for bit 9 of 0x40021410, the input register of GPIOF,
    // and is described as pin PF9.
    const BitBandBit b = bitband_bit(addr);
    if (in_gpio(b.word)) {
      std::snprintf(buf, sizeof buf, "pin P%c%u (%s bit-band)", port_letter(gpio_port_of(b.word)), b.bit,
                    gpio_offset_of(b.word) == 0x10 ? "input" : "output");
      return buf;
    }
    std::snprintf(buf, sizeof buf, "bit %u of 0x%08lX (bit-band)", b.bit, static_cast<unsigned long>(b.word));
    return buf;
  }
  if (in_fsmc_bank(addr)) return fsmc_data_line(addr) ? "host-bus data port (0x6C000080)" : "host-bus status (0x6C00007E)";
  if (in_usart1(addr)) return addr == kUsart1Base ? "USART1 SR" : "USART1 register";
  if (in_systick(addr)) return addr == kSysTickBase ? "SysTick CTRL" : "SysTick register";
  std::snprintf(buf, sizeof buf, "address 0x%08lX", static_cast<unsigned long>(addr));
  return buf;
}

// ---------------------------------------------------------------- address decoding

namespace {

// RCC's registers, a bit per word offset: CR to AHB3RSTR, APB1RSTR, APB2RSTR,
// the clock enables, the low-power clock enables, BDCR and CSR. The rest of
// its block is reserved, SSCGR and PLLI2SCFGR are not modelled.
constexpr uint32_t kRccRegs = 0x3373737Fu;
constexpr unsigned kGpioLastReg = 0x24;   // AFRH
constexpr unsigned kUsartLastReg = 0x18;  // GTPR

// The register words the models hold.
bool is_gpio_reg(uintptr_t word) { return in_gpio(word) && gpio_offset_of(word) <= kGpioLastReg; }
// Each bit of the mask answers for one word: offset 0x30 is bit 12, which is set, while offset
// 0x3C is bit 15, which is clear and therefore reserved.
bool is_rcc_reg(uintptr_t word) { return in_rcc(word) && ((kRccRegs >> ((word - kRccBase) / 4)) & 1u); }
bool is_usart1_reg(uintptr_t word) { return in_usart1(word) && word - kUsart1Base <= kUsartLastReg; }
bool is_fsmc_reg(uintptr_t word) {
  return word >= kFsmcRegBase && word < kFsmcRegBase + 0x120 && Fsmc::has_reg(static_cast<unsigned>(word - kFsmcRegBase));
}

}  // namespace

uint32_t Board::read(uintptr_t addr, int width) {
  if (in_fsmc_bank(addr)) return fsmc_read(addr);
  charge(kPeriphCost);
  uint32_t v = 0;
  if (in_bitband(addr)) {
    v = bitband_read(addr);
  } else {
    // Registers are loaded as whole words and the addressed lane is shifted down. A byte load at
    // offset 1 of a word holding 0x12345678 shifts by 8 and is then cut to 0x56.
    v = load_word(addr, 0) >> static_cast<unsigned>((addr & 3) * 8);
  }
  if (width == 8) v &= 0xFFu;
  if (width == 16) v &= 0xFFFFu;
  note_read(addr, v);
  return v;
}

void Board::write(uintptr_t addr, uint32_t value, int width) {
  if (in_fsmc_bank(addr)) {
    fsmc_write(addr, static_cast<uint16_t>(value));
    return;
  }
  charge(kPeriphCost);
  note_write();
  if (in_bitband(addr)) {
    bitband_write(addr, value);
    return;
  }
  const unsigned shift = static_cast<unsigned>((addr & 3) * 8);
  // The mask marks the lanes being stored: a halfword at offset 2 gives shift 16 and mask
  // 0xFFFF0000, a byte at offset 1 gives 0xFF00.
  const uint32_t mask = width == 32 ? 0xFFFFFFFFu : width == 16 ? (0xFFFFu << shift) : (0xFFu << shift);
  store_word(addr & ~uintptr_t(3), value << shift, mask, 0);
}

// alias is the bit-band address the firmware used, or 0 for a direct access. It serves only the
// message of unmodelled().
uint32_t Board::load_word(uintptr_t addr, uintptr_t alias) {
  const uintptr_t word = addr & ~uintptr_t(3);
  if (is_gpio_reg(word)) return gpio_.read(gpio_port_of(word), gpio_offset_of(word));
  if (is_rcc_reg(word)) return rcc_.reg(static_cast<unsigned>(word - kRccBase));
  if (word == kFlashBase) return rcc_.acr();
  if (is_usart1_reg(word)) return usart_.read(static_cast<unsigned>(word - kUsart1Base));
  if (in_systick(word)) return systick_.read(static_cast<unsigned>(word - kSysTickBase));
  if (in_ppb(word)) return nvic_.load(word);
  if (is_fsmc_reg(word)) return fsmc_.reg(static_cast<unsigned>(word - kFsmcRegBase));
  unmodelled(addr, false, 0, alias);
}

void Board::store_word(uintptr_t word, uint32_t v, uint32_t mask, uintptr_t alias) {
  // A byte or halfword store changes its own lanes of the register only.
  auto merge = [&](uint32_t old) { return (old & ~mask) | (v & mask); };
  if (is_gpio_reg(word)) {
    const int port = gpio_port_of(word);
    const unsigned off = gpio_offset_of(word);
    // BSRR halves written alone act on their own half only.
    gpio_.write(port, off, off == 0x18 ? (v & mask) : merge(gpio_.reg(port, off)));
  } else if (is_rcc_reg(word)) {
    const unsigned off = static_cast<unsigned>(word - kRccBase);
    std::string problem;
    rcc_written(rcc_.write(off, merge(rcc_.reg(off)), &problem), problem);
  } else if (word == kFlashBase) {
    rcc_.write_acr(merge(rcc_.acr()));
  } else if (is_usart1_reg(word)) {
    const unsigned off = static_cast<unsigned>(word - kUsart1Base);
    usart_.write(off, merge(usart_.reg(off)));
  } else if (in_systick(word)) {
    const unsigned off = static_cast<unsigned>(word - kSysTickBase);
    // A full-word store replaces the whole register, so it is not read first.
    systick_.write(off, mask == 0xFFFFFFFFu ? v : merge(systick_.read(off)));
  } else if (in_ppb(word)) {
    nvic_.store(word, v, mask);
  } else if (is_fsmc_reg(word)) {
    const unsigned off = static_cast<unsigned>(word - kFsmcRegBase);
    fsmc_.write_reg(off, merge(fsmc_.reg(off)));
  } else {
    // Recovers the address and value the firmware used from the shifted ones: mask 0xFF00 has 8
    // trailing zeros, so the store was to byte 1 of the word.
    const unsigned shift = mask == 0xFFFFFFFFu ? 0u : static_cast<unsigned>(__builtin_ctz(mask));
    unmodelled(word + shift / 8, true, v >> shift, alias);
  }
}

void Board::unmodelled(uintptr_t addr, bool store, uint32_t value, uintptr_t alias) {
  const PeripheralAt p = f407_peripheral(addr);
  char buf[200];
  int n = store ? std::snprintf(buf, sizeof buf, "store of 0x%X to ", value) : std::snprintf(buf, sizeof buf, "load from ");
  // Separates a missing register of a peripheral the board does model from a peripheral it lacks
  // altogether, so that the message names the right cause.
  const bool modelled = p.name != nullptr && (in_gpio(addr) || p.base == kRccBase || (addr & ~uintptr_t(0x3FF)) == kFlashBase ||
                                              in_usart1(addr & ~uintptr_t(0x3FF)) || p.base == kFsmcRegBase);
  if (p.name != nullptr) {
    n += std::snprintf(buf + n, sizeof buf - n, "%s offset 0x%03lX (0x%08lX)", p.name,
                       static_cast<unsigned long>(addr - p.base), static_cast<unsigned long>(addr));
  } else if (in_sram_bitband(addr)) {
    n += std::snprintf(buf + n, sizeof buf - n, "the SRAM bit-band alias (0x%08lX)", static_cast<unsigned long>(addr));
  } else {
    n += std::snprintf(buf + n, sizeof buf - n, "reserved address 0x%08lX", static_cast<unsigned long>(addr));
  }
  if (alias != 0) n += std::snprintf(buf + n, sizeof buf - n, " through the bit-band alias 0x%08lX", static_cast<unsigned long>(alias));
  const std::string why = modelled ? ": the board models no register there"
                          : p.name != nullptr ? std::string(": ") + p.name + " is not modelled"
                          : in_sram_bitband(addr) ? ": the PC build's RAM is the host's, without a bit-band alias"
                                                  : ": no peripheral of the F407 there";
  stop(StopRun::Why::Fault, std::string(buf) + why);
}

// A bit-band access is a read-modify-write of the word it aliases: a read
// of the word (with what reading it does) and, for a store, the word
// written back with the one bit changed.
uint32_t Board::bitband_read(uintptr_t alias) {
  const BitBandBit b = bitband_bit(alias);
  return (load_word(b.word, alias) >> b.bit) & 1u;
}

void Board::bitband_write(uintptr_t alias, uint32_t v) {
  const BitBandBit b = bitband_bit(alias);
  const uint32_t old = load_word(b.word, alias);
  // Only bit 0 of the stored value counts. Storing 1 to bit 9 of a word holding 0x005 writes back
  // 0x205 with a full mask.
  store_word(b.word, (v & 1u) ? (old | (1u << b.bit)) : (old & ~(1u << b.bit)), 0xFFFFFFFFu, alias);
}

// ---------------------------------------------------------------- pins

void Board::drive(Port p, int pin, Drive d) {
  const int port = static_cast<int>(p);
  // Only a change of drive counts as activity. Setting the same drive again does not tell
  // on_poll() that a listener answered.
  if (gpio_.set_drive(port, pin, d)) {
    ++activity_;
    note_write();
    gpio_.resolve(port);
  }
}

// Releasing a key stops driving its pin instead of driving the opposite level. A name that
// key_pin() does not know is ignored.
void Board::set_key(const std::string& name, bool pressed) {
  int port = 0, pin = 0;
  Drive on = Drive::None;
  if (Gpio::key_pin(name, port, pin, on)) drive(static_cast<Port>(port), pin, pressed ? on : Drive::None);
}

}  // namespace vb
