// The virtual board: the microcontroller's peripherals that the firmware
// reaches through the hardware seam (GPIO A-I with bit-band, RCC, FSMC bank 1
// region 4, USART1, NVIC, SysTick, SCB, flash interface), a virtual clock in
// HCLK cycles, and the attachment points of the devices outside the chip.
//
// Time: nothing the host runs takes time by itself. Every hardware access
// charges what it costs on the board (FSMC cycles from the programmed timing,
// a few cycles for a peripheral register). A poll that keeps reading the same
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

namespace vb {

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
};

enum class Port : uint8_t { A, B, C, D, E, F, G, H, I };
constexpr int kPorts = 9;
inline char port_letter(int p) { return static_cast<char>('A' + p); }

// ---------------------------------------------------------------- host bus
enum class BusKind : uint8_t { CmdWrite, DataWrite, StatusRead, DataRead };
struct BusCycle {
  uint64_t time;
  BusKind kind;
  uint16_t value;
  bool operator==(const BusCycle& o) const { return kind == o.kind && value == o.value; }
};
const char* bus_kind_name(BusKind k);

// The device on the FSMC bank: the display controller or a stand-in.
// `data` is address line A6 (0 command/status, 1 data).
class HostBusDevice {
 public:
  virtual ~HostBusDevice() = default;
  virtual void bus_write(bool data, uint16_t value) = 0;
  virtual uint16_t bus_read(bool data) = 0;
};

// ---------------------------------------------------------------- pins
// A device outside the chip wired to some pins. It is told of every change
// of the levels on the ports it watches before the write that caused it
// returns, and may answer by driving pins with Board::drive.
class PinDevice {
 public:
  virtual ~PinDevice() = default;
  virtual void pins_changed(int port, uint16_t changed_mask) = 0;
};

// What a device outside the chip does to a pin.
enum class Drive : uint8_t { None, Low, High };

struct PinChange {
  uint64_t time;
  uint8_t port;
  uint8_t pin;
  uint8_t level;
};

struct Countdown {
  uint64_t start;    // cycle count when ENABLE was set
  uint32_t reload;   // ticks
  uint64_t end;      // cycle count when COUNTFLAG was reported (0 while running)
};

struct ConsoleByte {
  uint64_t time;
  uint8_t byte;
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
  // recorders cleared and off, no scheduled events.
  void reset();

  // ------------------------------------------------------------ time
  uint64_t now() const { return now_; }
  void charge(uint64_t cycles) {
    now_ += cycles;
    if (now_ >= next_due_) run_due();
  }
  // Run `fn` when the clock reaches `at` (at once if `at` is past).
  void schedule(uint64_t at, std::function<void()> fn);
  // Move the clock forward to `t`, running every event due on the way.
  void advance_to(uint64_t t);
  // Time of the next scheduled event or SysTick expiry; UINT64_MAX if none.
  uint64_t next_event_time() const;
  // Ends the run with StopRun::Why::TimeLimit when the clock passes `cycles`.
  void set_time_limit(uint64_t cycles) { time_limit_ = cycles; }
  // Identical reads after which a poll counts as stuck when no event is due.
  void set_deadlock_polls(uint64_t n) { deadlock_polls_ = n; }

  // Called when a poll is detected (after a few identical reads) and again
  // every time it goes on; a listener may inject events (press a key) or stop
  // the run. Listeners are called before the clock jumps.
  void add_poll_listener(std::function<void(const PollInfo&)> fn) { poll_listeners_.push_back(std::move(fn)); }

  [[noreturn]] void stop(StopRun::Why why, const std::string& reason);

  // Called with the reload value whenever a SysTick count-down starts.
  void set_countdown_listener(std::function<void(uint32_t reload)> fn) { countdown_listener_ = std::move(fn); }

  // ------------------------------------------------------------ host bus
  void attach_bus(HostBusDevice* dev) { bus_dev_ = dev; }
  HostBusDevice* bus_device() const { return bus_dev_; }
  // Bus cycles made so far (recording must be on).
  bool fsmc_enabled() const;

  // ------------------------------------------------------------ pins
  void add_pin_device(PinDevice* dev, uint32_t port_mask);
  void remove_pin_device(PinDevice* dev);
  // Resolved level of a pin, 0 or 1.
  int level(Port p, int pin) const { return (levels_[static_cast<int>(p)] >> pin) & 1; }
  uint16_t levels(Port p) const { return levels_[static_cast<int>(p)]; }
  // Mode field of a pin: 0 input, 1 output, 2 alternate function, 3 analog.
  int mode(Port p, int pin) const;
  int pull(Port p, int pin) const;
  uint16_t output_latch(Port p) const;
  // Drive a pin from outside: Low is an open-drain pull-down (wired-AND with
  // a push-pull output), High drives an input high, None releases it.
  void drive(Port p, int pin, Drive d);

  // Keys and LEDs of the module.
  void set_key(const std::string& name, bool pressed);  // KEY0, KEY1, KEY2, WK_UP
  bool led(int n) const;                                // LED0, LED1: true = lit

  // ------------------------------------------------------------ console
  const std::vector<ConsoleByte>& console() const { return console_; }
  std::string console_text() const;
  // Called with each byte the firmware transmits, as it is written.
  void set_console_listener(std::function<void(uint8_t)> fn) { console_listener_ = std::move(fn); }
  // A byte arriving on USART1 RX at virtual time `at`.
  void uart_send_to_firmware(uint8_t byte, uint64_t at);
  bool uart_overrun() const { return uart_overrun_; }
  // Transmission takes one character time (10 bits at the programmed baud)
  // when true (default); when false TC is set again at once.
  void set_uart_timed(bool on) { uart_timed_ = on; }

  // ------------------------------------------------------------ recorders
  void record_bus(bool on) { rec_bus_ = on; }
  void record_pins(bool on) { rec_pins_ = on; }
  void record_countdowns(bool on) { rec_countdowns_ = on; }
  const std::vector<BusCycle>& bus_cycles() const { return bus_log_; }
  const std::vector<PinChange>& pin_changes() const { return pin_log_; }
  const std::vector<Countdown>& countdowns() const { return countdown_log_; }
  void clear_records();
  uint64_t bus_cycle_count() const { return bus_count_; }
  // Every bus cycle, also when not recorded (for a trace file).
  void set_bus_observer(std::function<void(const BusCycle&)> fn) { bus_observer_ = std::move(fn); }

  // ------------------------------------------------------------ inspection
  uint32_t rcc_ahb1enr() const { return rcc_[0x30 / 4]; }
  uint32_t rcc_ahb3enr() const { return rcc_[0x38 / 4]; }
  uint32_t rcc_apb2enr() const { return rcc_[0x44 / 4]; }
  uint32_t gpio_reg(Port p, unsigned offset) const { return gpio_[static_cast<int>(p)].r[(offset / 4) & 15]; }
  uint32_t fsmc_reg(unsigned offset) const;  // offset from 0xA0000000
  uint32_t usart_reg(unsigned offset) const { return usart_.r[(offset / 4) & 7]; }
  uint32_t systick_reg(unsigned offset) const;
  uint32_t scb_aircr() const { return scb_aircr_; }
  uint32_t scb_reg(unsigned offset) const;
  bool nvic_enabled(int irq) const { return (nvic_iser_[irq >> 5] >> (irq & 31)) & 1u; }
  uint8_t nvic_priority(int irq) const { return nvic_ip_[irq & 255]; }
  uint32_t flash_acr() const { return flash_acr_; }

  // ------------------------------------------------------------ the seam
  uint32_t read(uintptr_t addr, int width);
  void write(uintptr_t addr, uint32_t value, int width);

  // Host-bus fast path (FSMC bank 1 region 4).
  void fsmc_write(uintptr_t addr, uint16_t v);
  uint16_t fsmc_read(uintptr_t addr);

  // Cost of a peripheral register access in HCLK cycles.
  static constexpr uint64_t kPeriphCost = 2;

 private:
  Board();
  struct Gpio {
    uint32_t r[16];  // MODER, OTYPER, OSPEEDR, PUPDR, IDR, ODR, BSRR, LCKR, AFRL, AFRH
  };
  struct Usart {
    uint32_t r[8];
  };
  struct Event {
    uint64_t at;
    uint64_t seq;
    std::function<void()> fn;
    bool operator>(const Event& o) const { return at != o.at ? at > o.at : seq > o.seq; }
  };

  void run_due();
  void recompute_due();
  void note_read(uintptr_t addr, uint32_t value);
  void note_write() { poll_count_ = 0; }
  void on_poll(uintptr_t addr, uint32_t value);
  std::string describe(uintptr_t addr) const;

  uint32_t gpio_read(int port, unsigned off);
  void gpio_write(int port, unsigned off, uint32_t v);
  void resolve(int port);
  uint32_t usart_read(unsigned off);
  void usart_write(unsigned off, uint32_t v);
  void usart_maybe_interrupt();
  uint32_t systick_read(unsigned off);
  void systick_write(unsigned off, uint32_t v);
  uint64_t systick_tick_cycles() const;
  uint64_t systick_expiry() const;
  uint32_t systick_value_now() const;
  uint32_t bitband_read(uintptr_t alias);
  void bitband_write(uintptr_t alias, uint32_t v);
  uint64_t fsmc_write_cost() const;
  uint64_t fsmc_read_cost() const;
  void record_cycle(BusKind k, uint16_t v);

  uint64_t now_ = 0;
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

  // peripherals
  Gpio gpio_[kPorts];
  uint16_t ext_low_[kPorts];
  uint16_t ext_high_[kPorts];
  uint16_t levels_[kPorts];
  uint16_t floating_last_[kPorts];
  struct PinDev {
    PinDevice* dev;
    uint32_t mask;
  };
  std::vector<PinDev> pin_devs_;
  int resolve_depth_ = 0;

  uint32_t rcc_[32];
  uint32_t flash_acr_ = 0;
  uint32_t fsmc_btcr_[8];
  uint32_t fsmc_bwtr_[7];
  Usart usart_;
  uint64_t uart_tc_at_ = 0;
  bool uart_timed_ = true;
  bool uart_overrun_ = false;
  bool in_irq_ = false;
  std::vector<ConsoleByte> console_;
  std::function<void(uint8_t)> console_listener_;

  uint32_t systick_ctrl_ = 0;
  uint32_t systick_load_ = 0;
  uint64_t systick_start_ = 0;   // cycle count when the counter was last (re)started
  uint32_t systick_start_val_ = 0;
  bool systick_flag_reported_ = false;
  uint64_t systick_flag_at_ = UINT64_MAX;

  uint32_t nvic_iser_[8];
  uint8_t nvic_ip_[256];
  uint32_t scb_aircr_ = 0xFA050000u;
  uint32_t scb_[64];

  HostBusDevice* bus_dev_ = nullptr;
  bool rec_bus_ = false, rec_pins_ = false, rec_countdowns_ = false;
  std::vector<BusCycle> bus_log_;
  std::vector<PinChange> pin_log_;
  std::vector<Countdown> countdown_log_;
  uint64_t bus_count_ = 0;
  std::function<void(const BusCycle&)> bus_observer_;
  std::function<void(uint32_t)> countdown_listener_;
};

}  // namespace vb
