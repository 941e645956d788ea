// A pin-level I2C slave on two pins of the virtual board, used by every device
// on the firmware's software I2C buses.
//
// It watches SCL and SDA and answers before the write that caused an edge
// returns, by pulling SDA low through Board::drive (open drain; the master's
// pull-up gives the high level). Decoding follows the wire:
//   - SDA falling while SCL is high is a start (also a repeated start) and
//     drops any bits gathered since; SDA rising while SCL is high is a stop.
//   - Bits are sampled on SCL rising edges; the slave changes SDA only on SCL
//     falling edges (ACK after the 8th falling edge, released after the 9th;
//     while sending, the next bit on each falling edge).
// Patterns correct firmware produces and the engine takes in its stride:
//   - a stop that shows as a start right before it: a start followed by a
//     stop with no complete byte between is treated (and logged) as the stop
//     alone, so a device sees the transaction end, not an abort;
//   - a clock with SDA high right before a repeated start: the partial byte is
//     dropped by the start;
//   - bytes after a failed acknowledge, without a start: outside a
//     transaction nothing is decoded or answered.
//
// Test side: go absent, refuse acknowledges from some byte on, hold SDA low,
// and a decoded log of the traffic (the engine is also a bus monitor: bytes
// not addressed to the device are logged with the level the ninth clock saw).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vboard/board.h"

namespace vb {

struct I2cPin {
  Port port;
  int pin;
};

struct I2cEvent {
  enum class Kind : uint8_t { Start, Stop, Byte };
  Kind kind;
  uint8_t value = 0;     // Byte: the eight bits on the wire
  bool ack = false;      // Byte: SDA was low on the ninth clock
  bool address = false;  // Byte: the first byte after a start
  uint64_t time = 0;     // when the event completed
};

// "S 70+ 02+ S 71+ 30+ 03- P": S start, P stop, bytes in hex with + for an
// acknowledge and - for none.
std::string i2c_log_text(const std::vector<I2cEvent>& log);

class I2cSlave : public PinDevice {
 public:
  // `address7` is the 7-bit bus address; `extra_ports` adds ports (bit per
  // port) whose changes reach on_other_pins (a reset line, for example).
  I2cSlave(uint8_t address7, I2cPin scl, I2cPin sda, uint32_t extra_ports = 0);
  ~I2cSlave() override;
  I2cSlave(const I2cSlave&) = delete;
  I2cSlave& operator=(const I2cSlave&) = delete;

  uint8_t address() const { return address_; }

  // ---- test side
  // An absent device acknowledges nothing and never drives SDA.
  void set_absent(bool absent);
  // Acknowledge only the first `n` bytes the master writes in each
  // transaction (the address byte is byte 0); -1 acknowledges all. A refused
  // byte ends the device's part in the transaction until the next start.
  void set_nack_after(int n) { nack_after_ = n; }
  // Pull SDA low and keep it there (a slave stuck mid-transfer).
  void set_hold_sda_low(bool hold);
  const std::vector<I2cEvent>& log() const { return log_; }
  std::string log_text() const { return i2c_log_text(log_); }
  void clear_log() { log_.clear(); }
  // Transactions the device took part in (address acknowledged).
  int transactions() const { return transactions_; }

  void pins_changed(int port, uint16_t changed_mask) override;

 protected:
  // ---- device side
  // False while the device cannot answer (in reset, booting): it then acts as
  // absent.
  virtual bool ready() const { return true; }
  // A new transaction addressed to this device (after its address byte).
  // Return false to refuse it (no acknowledge).
  virtual bool on_address(bool read) {
    (void)read;
    return true;
  }
  // Byte `index` (1 = first byte after the address) written by the master.
  // Return false to refuse it.
  virtual bool on_write(uint8_t byte, int index) = 0;
  // The next byte to send to the master.
  virtual uint8_t on_read() = 0;
  // The transaction ended with a stop, or was cut by a new start.
  virtual void on_stop() {}
  virtual void on_abort() {}
  // Changes on the extra ports.
  virtual void on_other_pins(int port, uint16_t changed_mask) {
    (void)port;
    (void)changed_mask;
  }
  // Drop out of any transaction and release SDA (reset of the device).
  void bus_reset();
  Board& board() const { return board_; }

 private:
  enum class Role : uint8_t { Idle, Listen, Receive, Send, Ignore };

  void step();
  void on_start_condition();
  void on_stop_condition();
  void on_rising();
  void on_falling();
  void set_sda_low(bool low);
  void present_bit();
  void log_event(I2cEvent::Kind k, uint8_t v = 0, bool ack = false, bool addr = false);

  Board& board_;
  uint8_t address_;
  I2cPin scl_pin_, sda_pin_;
  uint32_t extra_ports_;

  int scl_ = 1, sda_ = 1;  // last levels seen
  bool busy_ = false, pending_ = false;

  bool absent_ = false;
  bool hold_low_ = false;
  int nack_after_ = -1;

  // decoder
  bool in_frame_ = false;       // between a start and a stop
  bool start_pending_ = false;  // a start with no complete byte after it yet
  bool in_transaction_ = false; // the device was addressed and is in it
  int bits_ = 0;                // rising edges within the current byte (0..9)
  uint8_t shift_ = 0;
  int index_ = 0;               // byte number since the start
  bool read_ = false;           // direction of the current transaction
  // responder
  Role role_ = Role::Idle;
  bool ack_this_ = false;       // acknowledge the byte just received
  uint8_t out_ = 0;             // byte being sent
  bool sda_low_ = false;        // this device pulls SDA low

  int transactions_ = 0;
  std::vector<I2cEvent> log_;
};

}  // namespace vb
