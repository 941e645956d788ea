/*
 * Emulates a touch controller on a bit-banged I2C bus. The first byte of a write sets a register
 * pointer, and later writes and reads walk the register file from there. Touch points supplied
 * from outside are packed into the point registers at once, or held back while a read transaction
 * is open, so that a master does not get half of one report and half of the next. The release of
 * the reset line restores the registers and starts the boot delay that booted() tests.
 */
#include "vboard/ft5206_model.h"

#include <cstring>

namespace vb {

namespace {
constexpr I2cPin kScl{Port::B, 0};
constexpr I2cPin kSda{Port::F, 11};
}  // namespace

Ft5206Model::Ft5206Model(uint64_t boot)
    : I2cSlave(kAddress, kScl, kSda, 1u << static_cast<int>(Port::C)), boot_(boot), reset_(board()) {
  power_on_registers();
}

void Ft5206Model::power_on_registers() {
  std::memset(regs_, 0, sizeof regs_);
  regs_[0xA1] = id_[0];
  regs_[0xA2] = id_[1];
  ptr_ = 0;
  in_read_ = false;
  pending_ = false;
  // The touches themselves outlive a reset, so their records are rebuilt here after the registers
  // are cleared.
  write_points();
}

bool Ft5206Model::in_reset() const { return reset_.asserted(board()); }

bool Ft5206Model::booted() const { return !reset_.asserted(board()) && board().now() >= ready_at_; }

void Ft5206Model::on_other_pins(int port, uint16_t changed_mask) {
  (void)port;
  (void)changed_mask;
  switch (reset_.update(board())) {
    case TouchResetLine::Edge::Asserted:
      bus_reset();
      break;
    case TouchResetLine::Edge::Released:
      // The end of a reset pulse: power-on state, then boot.
      bus_reset();
      power_on_registers();
      ready_at_ = board().now() + boot_;
      break;
    case TouchResetLine::Edge::None:
      break;
  }
}

void Ft5206Model::set_touches(const std::vector<Touch>& touches) {
  touches_.assign(touches.begin(), touches.begin() + static_cast<long>(touches.size() < 5 ? touches.size() : 5));
  if (in_read_) {
    pending_ = true;
    return;
  }
  write_points();
}

void Ft5206Model::end_transaction() {
  in_read_ = false;
  if (pending_) {
    pending_ = false;
    write_points();
  }
}

void Ft5206Model::write_points() {
  // Clears the count and all five six-byte records (0x03 + 5 * 6 = 0x21 is the first address after
  // them), so a lifted finger leaves no stale record.
  std::memset(regs_ + 0x01, 0, 0x20);
  regs_[0x02] = static_cast<uint8_t>(touches_.size());
  for (size_t i = 0; i < touches_.size(); ++i) {
    uint8_t* p = regs_ + 0x03 + 6 * i;
    const Touch& t = touches_[i];
    // The high nibble of a coordinate shares its byte with other bits: y = 300 (0x12C) gives 0x81
    // then 0x2C.
    p[0] = static_cast<uint8_t>(0x80 | ((t.y >> 8) & 0x0F));
    p[1] = static_cast<uint8_t>(t.y & 0xFF);
    p[2] = static_cast<uint8_t>(((t.id & 0x0F) << 4) | ((t.x >> 8) & 0x0F));
    p[3] = static_cast<uint8_t>(t.x & 0xFF);
  }
}

bool Ft5206Model::on_address(bool read) {
  in_read_ = read;
  if (read) {
    if (ptr_ == 0x02) ++status_reads_;
    if (ptr_ >= 0x03 && ptr_ <= 0x1B && (ptr_ - 0x03) % 6 == 0) ++point_reads_;
  }
  return true;
}

bool Ft5206Model::on_write(uint8_t byte, int index) {
  if (index == 1) {
    ptr_ = byte;
    return true;
  }
  const bool read_only = ptr_ >= 0x01 && ptr_ <= 0x20;
  // A write to the report area is dropped, but it is still logged and still moves the pointer.
  if (!read_only) regs_[ptr_] = byte;
  writes_.emplace_back(ptr_, byte);
  ++ptr_;
  return true;
}

uint8_t Ft5206Model::on_read() { return regs_[ptr_++]; }

}  // namespace vb
