/*
 * Decodes a two-wire I2C bus from pin level changes and plays the slave side bit by bit. Pin
 * callbacks feed step(), which turns level differences into start, stop, rising and falling
 * events; those advance a bit counter, a byte index and a role that says whether the slave
 * listens, receives, sends or ignores. Derived devices supply the meaning through on_address(),
 * on_write(), on_read(), on_stop() and on_abort(). Bits are sampled on rising edges, and SDA is
 * driven on falling edges so that it is stable while the clock is high.
 */
#include "vboard/i2c_slave.h"

#include <cstdio>

namespace vb {

// Writes a log as text, with + for an acknowledged byte and - for a refused one: a start, byte
// 0x70 acknowledged and a stop give "S 70+ P".
std::string i2c_log_text(const std::vector<I2cEvent>& log) {
  std::string s;
  char buf[8];
  for (const I2cEvent& e : log) {
    if (!s.empty()) s += ' ';
    switch (e.kind) {
      case I2cEvent::Kind::Start: s += 'S'; break;
      case I2cEvent::Kind::Stop: s += 'P'; break;
      case I2cEvent::Kind::Byte:
        std::snprintf(buf, sizeof buf, "%02X%c", e.value, e.ack ? '+' : '-');
        s += buf;
        break;
    }
  }
  return s;
}

I2cSlave::I2cSlave(uint8_t address7, I2cPin scl, I2cPin sda, uint32_t extra_ports)
    : board_(Board::get()), address_(address7), scl_pin_(scl), sda_pin_(sda), extra_ports_(extra_ports) {
  // The present levels are taken before registration, so that only later changes count as edges.
  scl_ = board_.level(scl.port, scl.pin);
  sda_ = board_.level(sda.port, sda.pin);
  const uint32_t mask = (1u << static_cast<int>(scl.port)) | (1u << static_cast<int>(sda.port)) | extra_ports;
  board_.add_pin_device(this, mask);
}

I2cSlave::~I2cSlave() {
  board_.remove_pin_device(this);
  if (sda_low_) board_.drive(sda_pin_.port, sda_pin_.pin, Drive::None);
}

void I2cSlave::set_absent(bool absent) {
  absent_ = absent;
  if (absent) bus_reset();
}

void I2cSlave::set_hold_sda_low(bool hold) {
  hold_low_ = hold;
  // Drives the line again with the new hold flag while keeping the slave's own answer as it was.
  set_sda_low(sda_low_);
}

void I2cSlave::bus_reset() {
  in_transaction_ = false;
  // In the middle of a frame the slave stays deaf until the next start or stop, since it cannot
  // pick up the byte boundary again.
  role_ = in_frame_ ? Role::Ignore : Role::Idle;
  set_sda_low(false);
}

void I2cSlave::pins_changed(int port, uint16_t changed_mask) {
  const bool bus = (port == static_cast<int>(scl_pin_.port) && (changed_mask & (1u << scl_pin_.pin))) ||
                   (port == static_cast<int>(sda_pin_.port) && (changed_mask & (1u << sda_pin_.pin)));
  if ((extra_ports_ & (1u << port)) != 0) on_other_pins(port, changed_mask);
  if (!bus) return;
  // Our own answers change SDA while we handle an edge; the loop in step()
  // picks those changes up, so a nested call only has to note them.
  if (busy_) {
    pending_ = true;
    return;
  }
  busy_ = true;
  do {
    pending_ = false;
    step();
  } while (pending_);
  busy_ = false;
}

void I2cSlave::step() {
  for (;;) {
    const int scl = board_.level(scl_pin_.port, scl_pin_.pin);
    const int sda = board_.level(sda_pin_.port, sda_pin_.pin);
    // SDA is compared before SCL, so its change is judged against the clock level seen last. With
    // the clock high it is a start or a stop; with the clock low it is only data. Each change
    // restarts the loop, because a handler may have driven SDA itself.
    if (sda != sda_) {
      sda_ = sda;
      if (scl_) {
        if (sda)
          on_stop_condition();
        else
          on_start_condition();
      }
      continue;
    }
    if (scl != scl_) {
      scl_ = scl;
      if (scl)
        on_rising();
      else
        on_falling();
      continue;
    }
    break;
  }
}

void I2cSlave::log_event(I2cEvent::Kind k, uint8_t v, bool ack, bool addr) {
  I2cEvent e;
  e.kind = k;
  e.value = v;
  e.ack = ack;
  e.address = addr;
  e.time = board_.now();
  log_.push_back(e);
}

void I2cSlave::on_start_condition() {
  // A start (or repeated start) drops any bits gathered since the last byte.
  // The device hears of it only when an address byte follows: a start that a
  // stop follows at once is the first half of a stop.
  if (!start_pending_) log_event(I2cEvent::Kind::Start);
  start_pending_ = true;
  in_frame_ = true;
  bits_ = 0;
  shift_ = 0;
  index_ = 0;
  role_ = Role::Listen;
  set_sda_low(false);
}

void I2cSlave::on_stop_condition() {
  if (start_pending_ && !log_.empty() && log_.back().kind == I2cEvent::Kind::Start) log_.pop_back();
  log_event(I2cEvent::Kind::Stop);
  const bool was_in = in_transaction_;
  in_frame_ = false;
  start_pending_ = false;
  in_transaction_ = false;
  role_ = Role::Idle;
  bits_ = 0;
  set_sda_low(false);
  // Only a transaction whose address was acknowledged reports its stop, and it does so after the
  // state is back to idle.
  if (was_in) on_stop();
}

void I2cSlave::on_rising() {
  if (!in_frame_) return;
  if (bits_ < 8) {
    shift_ = static_cast<uint8_t>((shift_ << 1) | (sda_ & 1));
    ++bits_;
    if (bits_ != 8) return;
    if (index_ == 0) {
      // An address byte: the start before it is a real one.
      if (start_pending_) {
        start_pending_ = false;
        if (in_transaction_) {
          in_transaction_ = false;
          // A repeated start ends the earlier transaction only now that a full address byte has
          // followed it.
          on_abort();
        }
      }
      const bool read = (shift_ & 1) != 0;
      ack_this_ = false;
      // on_address() comes last, so it runs only if the other conditions hold. nack_after_ counts
      // the bytes to acknowledge, address included: 0 refuses the address, 2 accepts the address
      // and one data byte, and a negative value sets no limit.
      if ((shift_ >> 1) == address_ && !absent_ && ready() && nack_after_ != 0 && on_address(read)) {
        ack_this_ = true;
        in_transaction_ = true;
        read_ = read;
        ++transactions_;
        role_ = Role::Receive;
      } else {
        role_ = Role::Ignore;
      }
    } else if (role_ == Role::Receive) {
      const bool allowed = nack_after_ < 0 || index_ < nack_after_;
      ack_this_ = allowed && !absent_ && on_write(shift_, index_);
    }
    return;
  }
  if (bits_ == 8) {
    // Ninth clock: the acknowledge bit as the wire shows it.
    const bool ack = sda_ == 0;
    log_event(I2cEvent::Kind::Byte, shift_, ack, index_ == 0);
    if (role_ == Role::Send) ack_this_ = ack;  // the master's acknowledge
    bits_ = 9;
  }
}

void I2cSlave::on_falling() {
  if (!in_frame_) return;
  if (bits_ == 8) {
    if (role_ == Role::Receive) {
      // The acknowledge is put out on the eighth falling edge, so that it is in place before the
      // ninth clock rises.
      set_sda_low(ack_this_);
      if (!ack_this_) role_ = Role::Ignore;
    } else {
      set_sda_low(false);  // sending: the master acknowledges
    }
    return;
  }
  if (bits_ == 9) {
    bits_ = 0;
    shift_ = 0;
    ++index_;
    if (role_ == Role::Receive) {
      set_sda_low(false);
      // After a read address the first data byte is fetched and its top bit shown at once, ready
      // for the next rising edge.
      if (index_ == 1 && read_) {
        role_ = Role::Send;
        out_ = on_read();
        present_bit();
      }
    } else if (role_ == Role::Send) {
      // The next byte is fetched only after the master acknowledged the last one, so a read
      // pointer does not run ahead at the end of a read.
      if (ack_this_) {
        out_ = on_read();
        present_bit();
      } else {
        role_ = Role::Ignore;
        set_sda_low(false);
      }
    }
    return;
  }
  if (bits_ > 0 && role_ == Role::Send) present_bit();
}

// Bits go out highest first, bits_ = 0 showing bit 7. A 1 is sent by letting go of the line, not
// by driving it high.
void I2cSlave::present_bit() {
  const int bit = (out_ >> (7 - bits_)) & 1;
  set_sda_low(bit == 0);
}

void I2cSlave::set_sda_low(bool low) {
  if (absent_) low = false;
  sda_low_ = low;
  // A forced hold wins even over an absent device, so a stuck bus can be simulated with nobody
  // answering.
  const bool pull = low || hold_low_;
  board_.drive(sda_pin_.port, sda_pin_.pin, pull ? Drive::Low : Drive::None);
}

}  // namespace vb
