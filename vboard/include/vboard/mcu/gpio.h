// GPIO ports A-I of the microcontroller: the registers of each port, the
// level of every pin resolved from its mode, pull, output latch and what the
// devices outside the chip drive (wired-AND: an open-drain pull-down from
// outside wins over a push-pull high), the devices told of level changes,
// the module's keys and LEDs, and the bit-band alias that reaches one bit of
// a peripheral word.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vb {

class Board;

enum class Port : uint8_t { A, B, C, D, E, F, G, H, I };
constexpr int kPorts = 9;
inline char port_letter(int p) { return static_cast<char>('A' + p); }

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

constexpr uintptr_t kGpioBase = 0x40020000u;
constexpr uintptr_t kGpioPortSize = 0x400u;
constexpr uintptr_t kGpioEnd = kGpioBase + kGpioPortSize * kPorts;
inline bool in_gpio(uintptr_t word) { return word >= kGpioBase && word < kGpioEnd; }
inline int gpio_port_of(uintptr_t word) { return static_cast<int>((word - kGpioBase) / kGpioPortSize); }
inline unsigned gpio_offset_of(uintptr_t word) { return static_cast<unsigned>(word & (kGpioPortSize - 1)); }
// "MODER", "IDR", ... by register index (offset / 4); "register" past AFRH.
const char* gpio_reg_name(unsigned index);

// The bit-band alias of the peripheral region: each word of the alias is one
// bit of a word at 0x40000000 + (alias - 0x42000000) / 32.
constexpr uintptr_t kBitBandBase = 0x42000000u;
constexpr uintptr_t kBitBandSize = 0x02000000u;
inline bool in_bitband(uintptr_t addr) { return addr >= kBitBandBase && addr < kBitBandBase + kBitBandSize; }
struct BitBandBit {
  uintptr_t word;  // the aligned peripheral word
  unsigned bit;    // 0..31 within it
};
BitBandBit bitband_bit(uintptr_t alias);

class Gpio {
 public:
  explicit Gpio(Board& board) : board_(board) {}

  // Reset values (port A and B with their debug pins in alternate function),
  // no external drives, no devices, recorder cleared and off.
  void reset();

  // A register by its offset in the port, as the firmware reads it: IDR is
  // the resolved levels, BSRR reads as 0.
  uint32_t read(int port, unsigned off) const;
  // A whole register value written at `off`: IDR ignores it, BSRR sets and
  // resets latch bits (set wins), ODR keeps its low half. The pins are
  // resolved again at once.
  void write(int port, unsigned off, uint32_t v);
  // The register as stored (for merging partial writes and inspection).
  uint32_t reg(int port, unsigned off) const { return ports_[port].r[(off / 4) & 15]; }

  uint16_t levels(int port) const { return levels_[port]; }
  int mode(int port, int pin) const { return (ports_[port].r[0] >> (pin * 2)) & 3; }
  int pull(int port, int pin) const { return (ports_[port].r[3] >> (pin * 2)) & 3; }
  uint16_t output_latch(int port) const { return static_cast<uint16_t>(ports_[port].r[5]); }

  // Sets what the outside does to a pin; true when that changed (the caller
  // then resolves the port).
  bool set_drive(int port, int pin, Drive d);
  // Computes the levels of a port, records and reports the pins that changed.
  void resolve(int port);

  void add_pin_device(PinDevice* dev, uint32_t port_mask) { devices_.push_back(Device{dev, port_mask}); }
  void remove_pin_device(PinDevice* dev);

  // The pin of a key (KEY0, KEY1, KEY2, WK_UP) and what pressing it drives;
  // false for a name the module has no key of.
  static bool key_pin(const std::string& name, int& port, int& pin, Drive& pressed);
  bool led(int n) const;  // LED0 (PF9), LED1 (PF10): true = lit (output, low)

  void record(bool on) { recording_ = on; }
  const std::vector<PinChange>& changes() const { return log_; }
  void clear_record() { log_.clear(); }

 private:
  struct PortRegs {
    uint32_t r[16];  // MODER, OTYPER, OSPEEDR, PUPDR, IDR, ODR, BSRR, LCKR, AFRL, AFRH
  };
  struct Device {
    PinDevice* dev;
    uint32_t mask;
  };

  Board& board_;
  PortRegs ports_[kPorts];
  uint16_t ext_low_[kPorts];
  uint16_t ext_high_[kPorts];
  uint16_t levels_[kPorts];
  uint16_t floating_last_[kPorts];
  std::vector<Device> devices_;
  int resolve_depth_ = 0;
  bool recording_ = false;
  std::vector<PinChange> log_;
};

}  // namespace vb
