// The virtual board: the bus fabric of the microcontroller. It holds the
// peripheral models (vboard/mcu: GPIO A-I with bit-band, RCC and the flash
// interface, FSMC bank 1 region 4, USART1, NVIC and SCB, SysTick), routes
// every load and store at an STM32F407 address to the model that owns it
// (an access to any other address stops the run naming the peripheral, or
// the reserved gap, that the F407 has there),
// keeps the virtual clock with its events, detects polls, and
// offers the attachment points of the devices outside the chip. What executes
// the firmware is a CPU back-end (vboard/cpu.h): the host-compiled firmware
// calling the seam (the default), or an emulated chip.
//
// Time: nothing the host runs takes time by itself. Every hardware access
// charges what it costs on the board (FSMC cycles from the programmed timing,
// a few cycles for a peripheral register). The clock counts ticks of 1/168
// MHz, the HCLK cycles of the clocks the firmware's start-up code sets; what
// is charged in HCLK cycles takes ticks by the HCLK RCC gives (a cycle of the
// 16 MHz internal oscillator is 10.5 ticks). A poll that keeps reading the same
// value jumps the clock to the next event; a poll no event can end stops the
// run with a diagnostic naming what was polled.
//
// One board exists per process (the firmware keeps static state, so a run or
// a test is one process); Board::get() returns it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <queue>
#include <string>
#include <vector>

#include "vboard/cpu.h"
#include "vboard/mcu/fsmc.h"
#include "vboard/mcu/gpio.h"
#include "vboard/mcu/nvic.h"
#include "vboard/mcu/rcc.h"
#include "vboard/mcu/systick.h"
#include "vboard/mcu/usart.h"

namespace vb {

// The board's time base: ticks of 1/168 MHz.
constexpr uint64_t kHclkHz = 168000000ull;
constexpr uint64_t us_to_cycles(double us) { return static_cast<uint64_t>(us * 168.0 + 0.5); }
constexpr uint64_t ms_to_cycles(double ms) { return static_cast<uint64_t>(ms * 168000.0 + 0.5); }
inline double cycles_to_s(uint64_t c) { return static_cast<double>(c) / static_cast<double>(kHclkHz); }

// Thrown from inside a hardware access to end a run (script done, deadlock,
// a fault of the firmware). The runner or the test catches it.
struct StopRun {
  enum class Why { Done, Deadlock, TimeLimit, Fault };
  Why why;
  std::string reason;
  std::string where = {};  // the CPU back-end's where() when the run did not end by its script
};

// A poll in progress: the same location read again and again with the same
// result and nothing else touched in between.
struct PollInfo {
  uintptr_t addr;
  uint32_t value;
  uint64_t count;
  std::string what;  // e.g. "GPIOE IDR (PE3)", "QX560 status"
};

class Board {
 public:
  static Board& get();

  // Power-on state: every peripheral at reset, clock at 0, devices detached,
  // recorders cleared and off, no scheduled events, the host back-end.
  void reset();

  // ------------------------------------------------------------ time
  uint64_t now() const { return now_; }
  // `cycles` HCLK cycles pass (the fractions of a tick they leave are kept).
  void charge(uint64_t cycles) {
    if (uncounted_) return;
    now_ += hclk_hz_ == kHclkHz ? cycles : hclk_ticks_kept(cycles);
    if (now_ >= next_due_) run_due();
  }
  // The clocks as RCC sets them now, in Hz: the PC build starts with the
  // start-up code's (HCLK 168 MHz, PCLK1 42 MHz, PCLK2 84 MHz), the emulated
  // chip from the chip's reset (all 16 MHz).
  uint64_t hclk_hz() const { return hclk_hz_; }
  uint64_t pclk1_hz() const { return rcc_.pclk1_hz(); }
  uint64_t pclk2_hz() const { return rcc_.pclk2_hz(); }
  // Board ticks of `cycles` HCLK cycles at the HCLK now, rounded up.
  uint64_t hclk_ticks(uint64_t cycles) const;
  // Whether the CPU's own instructions move the clock (the emulated chip in
  // instruction time), rather than only the accesses.
  bool instruction_time() const { return cpu_->counts_instructions(); }
  // Run `fn` when the clock reaches `at` (at once if `at` is past).
  void schedule(uint64_t at, std::function<void()> fn);
  // Move the clock forward to `t`, running every event due on the way.
  void advance_to(uint64_t t);
  // Time of the next scheduled event; UINT64_MAX if none. (SysTick's wraps
  // end only a poll of SysTick's CTRL.)
  uint64_t next_event_time() const;
  // While on, accesses take no board time: the emulated chip's start-up code
  // before main, in the time the host-compiled firmware (which starts at
  // main) counts.
  void set_uncounted(bool on) { uncounted_ = on; }
  // Ends the run with StopRun::Why::TimeLimit when the clock passes `cycles`,
  // also when no event is ever scheduled (charge() checks only the next due
  // time, which the limit is part of).
  void set_time_limit(uint64_t cycles) {
    time_limit_ = cycles;
    recompute_due();
  }
  // Identical reads after which a poll counts as stuck when no event is due.
  void set_deadlock_polls(uint64_t n) { deadlock_polls_ = n; }

  // Called when a poll is detected (after a few identical reads) and again
  // every time it goes on; a listener may inject events (press a key) or stop
  // the run. Listeners are called before the clock jumps.
  void add_poll_listener(std::function<void(const PollInfo&)> fn) { poll_listeners_.push_back(std::move(fn)); }

  [[noreturn]] void stop(StopRun::Why why, const std::string& reason);

  // Called with the reload value whenever a SysTick count-down starts.
  void set_countdown_listener(std::function<void(uint32_t reload)> fn) { systick_.set_countdown_listener(std::move(fn)); }

  // ------------------------------------------------------------ CPU back-end
  // What executes the firmware; nullptr puts the host back-end (the
  // host-compiled firmware's seam calls) back. A back-end that starts from
  // the chip's reset puts RCC, and so the clocks, at their reset state.
  void set_cpu(CpuBackend* cpu);
  CpuBackend* cpu() const { return cpu_; }
  // The interrupt the CPU would take now: the enabled and pending line with
  // the best priority by the NVIC (group, then subpriority, then number);
  // -1 when none.
  int pending_interrupt() const;
  // The CPU takes `irq`: it becomes active (IABR, ICSR.VECTACTIVE), its
  // pending state clears, and the main thread's poll state is saved, as the
  // handler's accesses are no part of that poll. Calls nest.
  // exit_interrupt(): the innermost handler returns (a request still
  // asserted pends its line again); its poll state comes back.
  void enter_interrupt(int irq);
  void exit_interrupt();
  // A peripheral's request may have risen: the NVIC latches it and the CPU
  // back-end hears of it.
  void request_interrupt();
  // Requests the peripherals assert now, line `32 * word` upwards a bit each.
  uint32_t asserted_lines(unsigned word) const;
  // A system control space register by offset from 0xE000E000 as held, for
  // the CPU back-end: no side effect and no board time (e.g. CPACR 0xD88,
  // CCR 0xD14, VTOR 0xD08, FPCCR 0xF34, FPCAR 0xF38).
  uint32_t scs_read(unsigned offset) const { return nvic_.raw(offset); }
  void scs_set(unsigned offset, uint32_t v) { nvic_.set_raw(offset, v); }

  // ------------------------------------------------------------ host bus
  void attach_bus(HostBusDevice* dev) { fsmc_.attach(dev); }
  HostBusDevice* bus_device() const { return fsmc_.device(); }
  // Bank 1 region 4 enabled (BCR4 MBKEN).
  bool fsmc_enabled() const { return fsmc_.enabled(); }

  // ------------------------------------------------------------ pins
  void add_pin_device(PinDevice* dev, uint32_t port_mask) { gpio_.add_pin_device(dev, port_mask); }
  void remove_pin_device(PinDevice* dev) { gpio_.remove_pin_device(dev); }
  // Resolved level of a pin, 0 or 1.
  int level(Port p, int pin) const { return (gpio_.levels(static_cast<int>(p)) >> pin) & 1; }
  uint16_t levels(Port p) const { return gpio_.levels(static_cast<int>(p)); }
  // Mode field of a pin: 0 input, 1 output, 2 alternate function, 3 analog.
  int mode(Port p, int pin) const { return gpio_.mode(static_cast<int>(p), pin); }
  int pull(Port p, int pin) const { return gpio_.pull(static_cast<int>(p), pin); }
  uint16_t output_latch(Port p) const { return gpio_.output_latch(static_cast<int>(p)); }
  // Drive a pin from outside: Low is an open-drain pull-down (wired-AND with
  // a push-pull output), High drives an input high, None releases it.
  void drive(Port p, int pin, Drive d);

  // Keys and LEDs of the module.
  void set_key(const std::string& name, bool pressed);  // KEY0, KEY1, KEY2, WK_UP
  bool led(int n) const { return gpio_.led(n); }        // LED0, LED1: true = lit

  // ------------------------------------------------------------ console
  const std::vector<ConsoleByte>& console() const { return usart_.console(); }
  std::string console_text() const { return usart_.console_text(); }
  // Called with each byte the firmware transmits, as it is written.
  void set_console_listener(std::function<void(uint8_t)> fn) { usart_.set_console_listener(std::move(fn)); }
  // A byte arriving on USART1 RX at virtual time `at`.
  void uart_send_to_firmware(uint8_t byte, uint64_t at) { usart_.receive(byte, at); }
  bool uart_overrun() const { return usart_.overrun(); }
  // The frame a byte written now would go out in, e.g. "115226 baud 8N1".
  std::string console_frame() const { return usart_.frame_format(); }
  // "" when every byte sent went out at 115200 8N1 (baud within 3%), as the
  // console's terminal reads them; else what it could not read.
  std::string console_frame_problem() const { return usart_.frame_problem(); }
  // Transmission takes one character time (10 bits at the programmed baud)
  // when true (default); when false TC is set again at once.
  void set_uart_timed(bool on) { usart_.set_timed(on); }

  // ------------------------------------------------------------ recorders
  void record_bus(bool on) { fsmc_.record_on(on); }
  void record_pins(bool on) { gpio_.record(on); }
  void record_countdowns(bool on) { systick_.record(on); }
  const std::vector<BusCycle>& bus_cycles() const { return fsmc_.cycles(); }
  const std::vector<PinChange>& pin_changes() const { return gpio_.changes(); }
  const std::vector<Countdown>& countdowns() const { return systick_.countdowns(); }
  void clear_records();
  uint64_t bus_cycle_count() const { return fsmc_.count(); }
  // Every bus cycle, also when not recorded (for a trace file).
  void set_bus_observer(std::function<void(const BusCycle&)> fn) { fsmc_.set_observer(std::move(fn)); }

  // ------------------------------------------------------------ inspection
  uint32_t rcc_ahb1enr() const { return rcc_.reg(0x30); }
  uint32_t rcc_ahb3enr() const { return rcc_.reg(0x38); }
  uint32_t rcc_apb2enr() const { return rcc_.reg(0x44); }
  uint32_t gpio_reg(Port p, unsigned offset) const { return gpio_.reg(static_cast<int>(p), offset); }
  uint32_t fsmc_reg(unsigned offset) const { return fsmc_.reg(offset); }  // offset from 0xA0000000
  uint32_t usart_reg(unsigned offset) const { return usart_.reg(offset); }
  uint32_t systick_reg(unsigned offset) const { return systick_.reg(offset); }
  uint32_t scb_aircr() const { return nvic_.aircr(); }
  uint32_t scb_reg(unsigned offset) const { return nvic_.raw(0xD00 + offset); }  // offset from 0xE000ED00
  bool nvic_enabled(int irq) const { return nvic_.enabled(irq); }
  uint8_t nvic_priority(int irq) const { return nvic_.priority(irq); }
  uint32_t flash_acr() const { return rcc_.acr(); }

  // ------------------------------------------------------------ the seam
  uint32_t read(uintptr_t addr, int width);
  void write(uintptr_t addr, uint32_t value, int width);

  // Host-bus fast path (FSMC bank 1 region 4).
  void fsmc_write(uintptr_t addr, uint16_t v) {
    charge(fsmc_.write_cost());
    note_write();
    fsmc_.bus_write(addr, v, now_);
  }
  uint16_t fsmc_read(uintptr_t addr) {
    charge(fsmc_.read_cost());
    const uint16_t v = fsmc_.bus_read(addr, now_);
    note_read(addr & ~uintptr_t(1), v);
    return v;
  }

  // Cost of a peripheral register access in HCLK cycles.
  static constexpr uint64_t kPeriphCost = 2;

 private:
  Board();
  struct Event {
    uint64_t at;
    uint64_t seq;
    std::function<void()> fn;
    bool operator>(const Event& o) const { return at != o.at ? at > o.at : seq > o.seq; }
  };
  struct PollState {
    uintptr_t addr;
    uint32_t value;
    uint64_t count;
  };

  void run_due();
  void recompute_due();
  void note_read(uintptr_t addr, uint32_t value) {
    if (addr == poll_addr_ && value == poll_value_) {
      if (++poll_count_ >= kPollStart) on_poll(addr, value);
    } else {
      poll_addr_ = addr;
      poll_value_ = value;
      poll_count_ = 1;
    }
  }
  void note_write() { poll_count_ = 0; }
  void on_poll(uintptr_t addr, uint32_t value);
  std::string describe(uintptr_t addr) const;

  // The peripheral word holding `addr` as the firmware reads it (with the
  // read's side effects), and a store of the lanes `mask` of `v` (shifted
  // into place) to the word at `word`; `alias` is the bit-band word it was
  // reached through, or 0. An address the board models no register at stops
  // the run naming it.
  uint32_t load_word(uintptr_t addr, uintptr_t alias);
  void store_word(uintptr_t word, uint32_t v, uint32_t mask, uintptr_t alias);
  [[noreturn]] void unmodelled(uintptr_t addr, bool store, uint32_t value, uintptr_t alias);
  uint64_t hclk_ticks_kept(uint64_t cycles);
  // RCC wrote `ok` (false: `problem` stops the run); the clocks may have changed.
  void rcc_written(bool ok, const std::string& problem);
  void clocks_changed();

  uint32_t bitband_read(uintptr_t alias);
  void bitband_write(uintptr_t alias, uint32_t v);

  static constexpr uint64_t kPollStart = 16;  // identical reads before a poll is assumed
  static inline Board* instance_ = nullptr;

  uint64_t now_ = 0;
  uint64_t hclk_hz_ = kHclkHz;
  uint64_t tick_rem_ = 0;  // fraction of a tick charged, in 1/hclk_hz_
  uint64_t next_due_ = UINT64_MAX;
  uint64_t time_limit_ = UINT64_MAX;
  uint64_t seq_ = 0;
  std::priority_queue<Event, std::vector<Event>, std::greater<Event>> events_;

  // poll detection
  uintptr_t poll_addr_ = 0;
  uint32_t poll_value_ = 0;
  uint64_t poll_count_ = 0;
  uint64_t activity_ = 0;  // bumps when anything outside the firmware changes
  uint64_t deadlock_polls_ = 3000000;
  std::vector<std::function<void(const PollInfo&)>> poll_listeners_;
  std::vector<PollState> interrupted_;  // the main thread's poll under running handlers

  CpuBackend* cpu_ = nullptr;
  bool uncounted_ = false;

  // the peripheral models
  Gpio gpio_;
  Rcc rcc_;
  Fsmc fsmc_;
  Usart usart_;
  Nvic nvic_;
  SysTickTimer systick_;
};

// The back-end of the host-compiled firmware (vboard/cpu/host_cpu.cpp).
CpuBackend& host_cpu();

inline Board& Board::get() {
  if (instance_ == nullptr) instance_ = new Board();
  return *instance_;
}

}  // namespace vb
