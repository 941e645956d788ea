/*
 * Turns input bytes into pin changes on two I2C buses and watches how the slave models answer.
 * Master makes the changes through the GPIO registers, and after each one after_change compares
 * the SDA pull with what it last saw, kept per bus in seen_ and scl_high_. run_one resets the
 * board first, then builds Master so that the lines are high outputs before the device models are
 * created. A violation aborts; reaching the board's time limit just ends the input.
 */
#include "i2c_fuzz_entry.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "stm32f4xx_gpio.h"
#include "stm32f4xx_rcc.h"
#include "vboard/at24cxx_model.h"
#include "vboard/board.h"
#include "vboard/ft5206_model.h"
#include "vboard/gt9147_model.h"

namespace i2c_fuzz {

namespace {

// One pin named twice: gpio for writing the registers, port for asking the board about the
// resulting level.
struct Line {
  GPIO_TypeDef* gpio;
  vb::Port port;
  int pin;
};
// PB8, PB9 (EEPROM bus), PB0, PF11 (touch bus), PC13 (touch reset).
const Line kLines[5] = {{GPIOB, vb::Port::B, 8}, {GPIOB, vb::Port::B, 9}, {GPIOB, vb::Port::B, 0},
                        {GPIOF, vb::Port::F, 11}, {GPIOC, vb::Port::C, 13}};
// Index into kLines; scl_line and sda_line also rely on the order of that table.
constexpr int kReset = 4;

class Master {
 public:
  explicit Master(vb::Board& b) : board_(b) {
    // The port clocks come first, since GPIO registers take no writes without them. Each latch is
    // then set high before its pin becomes an output, so no line dips low on the way.
    RCC_AHB1PeriphClockCmd(RCC_AHB1Periph_GPIOB | RCC_AHB1Periph_GPIOC | RCC_AHB1Periph_GPIOF, ENABLE);
    GPIO_InitTypeDef g;
    g.GPIO_Mode = GPIO_Mode_OUT;
    g.GPIO_OType = GPIO_OType_PP;
    g.GPIO_Speed = GPIO_Speed_100MHz;
    g.GPIO_PuPd = GPIO_PuPd_UP;
    for (const Line& l : kLines) {
      set(l, 1);
      g.GPIO_Pin = static_cast<uint16_t>(1u << l.pin);
      GPIO_Init(l.gpio, &g);
    }
    // Gives the first after_change a state to compare with.
    for (int bus = 0; bus < 2; ++bus) seen_[bus] = slave_pull(bus);
  }

  // ---- the wire
  void pin(int line, int level) {
    set(kLines[line], level);
    // A controller reset lets go of SDA at once, as the chip does.
    after_change(line == kReset);
  }
  void sda_input(int bus, bool input) {
    const Line& l = sda(bus);
    const uint32_t shift = 2u * static_cast<uint32_t>(l.pin);
    // MODER has two bits per pin, 00 input and 01 output; for PB9 the shift is 18.
    l.gpio->MODER = (l.gpio->MODER & ~(3u << shift)) | ((input ? 0u : 1u) << shift);
    after_change();
  }
  // SDA is raised before SCL, so with SCL low this makes no stop condition. The fall of SDA under
  // a high SCL is the start.
  void start(int bus) {
    sda_input(bus, false);
    pin(sda_line(bus), 1);
    pin(scl_line(bus), 1);
    pin(sda_line(bus), 0);
    pin(scl_line(bus), 0);
  }
  // SCL goes low first, so that pulling SDA low is not taken as a start; SDA then rises under a
  // high SCL.
  void stop(int bus) {
    sda_input(bus, false);
    pin(scl_line(bus), 0);
    pin(sda_line(bus), 0);
    pin(scl_line(bus), 1);
    pin(sda_line(bus), 1);
  }
  // Most significant bit first, SDA changing only after SCL has gone low. The acknowledge is not
  // evaluated: the input carries on whether or not a slave answered.
  void send(int bus, uint8_t byte) {
    sda_input(bus, false);
    for (int i = 7; i >= 0; --i) {
      pin(scl_line(bus), 0);
      pin(sda_line(bus), (byte >> i) & 1);
      pin(scl_line(bus), 1);
    }
    pin(scl_line(bus), 0);
    sda_input(bus, true);
    pin(scl_line(bus), 1);  // the slave's acknowledge
    pin(scl_line(bus), 0);
  }
  // The byte's value is not collected; the checks in after_change are what the clocks are for.
  void receive(int bus, bool ack) {
    sda_input(bus, true);
    for (int i = 0; i < 8; ++i) {
      pin(scl_line(bus), 0);
      pin(scl_line(bus), 1);
    }
    pin(scl_line(bus), 0);
    sda_input(bus, false);
    pin(sda_line(bus), ack ? 0 : 1);
    pin(scl_line(bus), 1);
    pin(scl_line(bus), 0);
  }
  void wait_ms(int ms) {
    board_.advance_to(board_.now() + vb::ms_to_cycles(ms));
    // Time alone can make a slave act, so the lines are examined here although no pin was changed.
    after_change();
  }

 private:
  static int scl_line(int bus) { return bus == 0 ? 0 : 2; }
  static int sda_line(int bus) { return bus == 0 ? 1 : 3; }
  static const Line& scl(int bus) { return kLines[scl_line(bus)]; }
  static const Line& sda(int bus) { return kLines[sda_line(bus)]; }
  static void set(const Line& l, int level) {
    // The low half of BSRR sets pins and the high half clears them, leaving the others alone: PB8
    // low is bit 24.
    l.gpio->BSRR = level ? (1u << l.pin) : (1u << (l.pin + 16));
  }

  // Whether some slave pulls SDA low: -1 when the master pulls it low itself.
  int slave_pull(int bus) const {
    const Line& l = sda(bus);
    const bool master_low = board_.mode(l.port, l.pin) == 1 && ((board_.output_latch(l.port) >> l.pin) & 1) == 0;
    if (master_low) return -1;
    return board_.level(l.port, l.pin) == 0 ? 1 : 0;
  }
  int scl_level(int bus) const { return board_.level(scl(bus).port, scl(bus).pin); }

  void after_change(bool touch_reset_changed = false) {
    for (int bus = 0; bus < 2; ++bus) {
      const int pull = slave_pull(bus);
      const int scl_now = scl_level(bus);
      // A change of reset may legitimately move SDA in the middle of a high SCL, but only on the
      // touch bus.
      const bool may_move = bus == 1 && touch_reset_changed;
      // SCL high since the last look, and what the slaves drove then.
      if (!may_move && scl_now == 1 && scl_high_[bus] && pull >= 0 && seen_[bus] >= 0 && pull != seen_[bus]) {
        std::fprintf(stderr, "i2c_fuzz: a slave moved SDA of the %s bus while SCL was high\n",
                     bus == 0 ? "EEPROM" : "touch");
        std::abort();
      }
      if (bus == 1 && pull == 1 && board_.mode(vb::Port::C, 13) == 1 && board_.level(vb::Port::C, 13) == 0) {
        std::fprintf(stderr, "i2c_fuzz: a touch controller pulls SDA low while held in reset\n");
        std::abort();
      }
      if (scl_now == 0 || may_move) {
        // With SCL low the memory is cleared, and the next look under a high SCL sets a new
        // reference.
        seen_[bus] = may_move ? pull : -1;  // slaves may change SDA now
      } else if (pull >= 0) {
        // When the master hides the slaves (-1), the older observation stays, so a change behind
        // the master's low still shows once SDA is let go.
        seen_[bus] = pull;
      }
      scl_high_[bus] = scl_now == 1;
    }
  }

  vb::Board& board_;
  int seen_[2] = {-1, -1};
  bool scl_high_[2] = {true, true};
};

constexpr uint8_t kAddresses[4] = {vb::At24cxxModel::kAddress, vb::Ft5206Model::kAddress,
                                   vb::Reg16TouchModel::kAddress, 0x51};

}  // namespace

void run_one(const uint8_t* data, size_t size) {
  vb::Board& board = vb::Board::get();
  board.reset();
  board.set_time_limit(vb::ms_to_cycles(3600000));
  Master master(board);
  // Fresh devices for every input (the board's reset detached the last ones).
  auto eeprom = std::make_unique<vb::At24cxxModel>();
  auto ft = std::make_unique<vb::Ft5206Model>();
  auto gt = std::make_unique<vb::Gt9147Model>();
  ft->set_touches({{0, 100, 200}, {1, 300, 40}});
  gt->set_touches({{0, 10, 20}});
  try {
    for (size_t i = 0; i < size; ++i) {
      const uint8_t b = data[i];
      const int arg = b & 31, bus = arg & 1;
      switch (b >> 5) {
        // Byte 4 pulls PC13 low (4 % 5 = 4, 4 / 5 = 0); byte 9 raises it again (9 / 5 = 1).
        case 0: master.pin(arg % 5, (arg / 5) & 1); break;
        case 1: master.sda_input(bus, (arg & 2) != 0); break;
        case 2: master.start(bus); break;
        case 3: master.stop(bus); break;
        case 4:
          // As the last byte of the input this operation has no operand and does nothing.
          if (i + 1 < size) master.send(bus, data[++i]);
          break;
        case 5: master.receive(bus, (arg & 2) != 0); break;
        case 6: master.wait_ms(arg); break;
        // Byte 0xEE has arg 14: bus 0, device 3 (0x51), read bit 1, so 0xA3 is sent.
        default: master.send(bus, static_cast<uint8_t>(kAddresses[(arg >> 1) & 3] << 1 | ((arg >> 3) & 1))); break;
      }
    }
  } catch (const vb::StopRun&) {
    // The board's time limit: the end of this input.
  }
}

}  // namespace i2c_fuzz
