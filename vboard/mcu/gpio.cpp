// GPIO ports A-I: registers, pin resolution, devices outside the chip, keys
// and LEDs, and the bit-band alias decoding.
#include "vboard/mcu/gpio.h"

#include <cstring>

#include "vboard/board.h"

namespace vb {

namespace {
const char* const kRegNames[] = {"MODER", "OTYPER", "OSPEEDR", "PUPDR", "IDR", "ODR", "BSRR", "LCKR", "AFRL", "AFRH"};
}  // namespace

const char* gpio_reg_name(unsigned index) { return index < 10 ? kRegNames[index] : "register"; }

// The alias area gives each bit its own 32-bit word, so 32 alias bytes cover one peripheral byte.
// Offset 0x424 falls in byte 0x40000021, bit 1; since the result names the aligned word, that
// becomes word 0x40000020, bit 9.
BitBandBit bitband_bit(uintptr_t alias) {
  const uintptr_t off = alias - kBitBandBase;
  const uintptr_t byte = 0x40000000u + off / 32;
  const unsigned bit = static_cast<unsigned>((byte & 3) * 8 + (off % 32) / 4);
  return BitBandBit{byte & ~uintptr_t(3), bit};
}

void Gpio::reset() {
  std::memset(ports_, 0, sizeof(ports_));
  std::memset(ext_low_, 0, sizeof(ext_low_));
  std::memset(ext_high_, 0, sizeof(ext_high_));
  std::memset(levels_, 0, sizeof(levels_));
  std::memset(floating_last_, 0, sizeof(floating_last_));
  // Port A and B reset with their debug pins in alternate function.
  ports_[0].r[0] = 0xA8000000u;
  ports_[0].r[3] = 0x64000000u;
  ports_[1].r[0] = 0x00000280u;
  ports_[1].r[2] = 0x000000C0u;
  ports_[1].r[3] = 0x00000100u;
  devices_.clear();
  resolve_depth_ = 0;
  recording_ = false;
  log_.clear();
}

uint32_t Gpio::read(int port, unsigned off) const {
  if (off == 0x10) return levels_[port];
  if (off == 0x18) return 0;  // BSRR reads as 0
  return ports_[port].r[(off / 4) & 15];
}

void Gpio::write(int port, unsigned off, uint32_t v) {
  PortRegs& g = ports_[port];
  switch (off) {
    case 0x10:
      return;  // IDR is read-only
    case 0x18:
      // Set wins over reset when both halves name a pin, because ~v drops the set bits from the
      // reset mask. With v = 0x00030001 the mask is 0x0002: latch 0 is set and latch 1 cleared.
      g.r[5] = (g.r[5] | (v & 0xFFFFu)) & ~((v >> 16) & ~v & 0xFFFFu);
      break;
    case 0x14:
      g.r[5] = v & 0xFFFFu;
      break;
    default:
      g.r[(off / 4) & 15] = v;
      break;
  }
  resolve(port);
}

void Gpio::resolve(int port) {
  const PortRegs& g = ports_[port];
  uint16_t lv = 0;
  for (int pin = 0; pin < 16; ++pin) {
    const uint16_t bit = static_cast<uint16_t>(1u << pin);
    const unsigned md = (g.r[0] >> (pin * 2)) & 3;
    const unsigned pu = (g.r[3] >> (pin * 2)) & 3;
    const bool latch = g.r[5] & bit;
    const bool od = g.r[1] & bit;
    bool level;
    // An outside low beats an outside high, and either beats the internal pull.
    auto as_input = [&]() {
      if (ext_low_[port] & bit) return false;
      if (ext_high_[port] & bit) return true;
      if (pu == 1) return true;
      if (pu == 2) return false;
      return (floating_last_[port] & bit) != 0;  // a floating pin keeps its last level
    };
    if (md == 1) {
      // An open-drain 1 only releases the pin, leaving outside drive and pulls to decide; a
      // push-pull 1 still yields to an outside low. A latch of 0 gives a low level either way,
      // even against an outside high.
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
  // Stored before devices are told, so a handler that reads the port sees the new level and a
  // nested resolve compares against it.
  levels_[port] = lv;
  if (recording_) {
    for (int pin = 0; pin < 16; ++pin) {
      if (changed & (1u << pin)) {
        log_.push_back(PinChange{board_.now(), static_cast<uint8_t>(port), static_cast<uint8_t>(pin),
                                 static_cast<uint8_t>((lv >> pin) & 1)});
      }
    }
  }
  // A device that changes pins from its handler can re-enter resolve. Past 17 nested rounds of
  // notification the levels are still stored and logged, but devices are no longer told, which
  // ends the recursion.
  if (resolve_depth_ > 16) return;
  ++resolve_depth_;
  // Undoes the increment on any exit, an exception from a device included.
  struct Depth {
    int& d;
    ~Depth() { --d; }
  } depth{resolve_depth_};
  // Copy: a device may attach or detach others while being told.
  const auto devs = devices_;
  for (const Device& d : devs) {
    if (d.mask & (1u << port)) d.dev->pins_changed(port, changed);
  }
}

void Gpio::remove_pin_device(PinDevice* dev) {
  for (size_t i = 0; i < devices_.size(); ++i) {
    if (devices_[i].dev == dev) {
      devices_.erase(devices_.begin() + static_cast<long>(i));
      return;
    }
  }
}

// Only records the outside drive and returns whether it changed; the pin level follows at the next
// resolve. Both bits are cleared first, so this never leaves a pin held low and high together.
bool Gpio::set_drive(int port, int pin, Drive d) {
  const uint16_t bit = static_cast<uint16_t>(1u << pin);
  const uint16_t lo = ext_low_[port], hi = ext_high_[port];
  ext_low_[port] = static_cast<uint16_t>((lo & ~bit) | (d == Drive::Low ? bit : 0));
  ext_high_[port] = static_cast<uint16_t>((hi & ~bit) | (d == Drive::High ? bit : 0));
  return ext_low_[port] != lo || ext_high_[port] != hi;
}

bool Gpio::key_pin(const std::string& name, int& port, int& pin, Drive& pressed) {
  // KEY0-KEY2 pull PE4-PE2 low; WK_UP drives PA0 high.
  if (name == "KEY0") {
    port = static_cast<int>(Port::E), pin = 4, pressed = Drive::Low;
  } else if (name == "KEY1") {
    port = static_cast<int>(Port::E), pin = 3, pressed = Drive::Low;
  } else if (name == "KEY2") {
    port = static_cast<int>(Port::E), pin = 2, pressed = Drive::Low;
  } else if (name == "WK_UP") {
    port = static_cast<int>(Port::A), pin = 0, pressed = Drive::High;
  } else {
    return false;
  }
  return true;
}

// Lit means the pin is an output and its level is low, so a pin still in input mode counts as dark
// even at level 0.
bool Gpio::led(int n) const {
  const int port = static_cast<int>(Port::F);
  const int pin = n == 0 ? 9 : 10;
  return mode(port, pin) == 1 && ((levels_[port] >> pin) & 1) == 0;
}

}  // namespace vb
