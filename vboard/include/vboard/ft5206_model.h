// FT5206-family capacitive touch controller (an FT5426 on the 1024x600 module)
// on the touch I2C bus: address 0x38 on PB0 (SCL) / PF11 (SDA), reset PC13
// (active low). The interrupt line PB1 is not driven.
//
// Registers: an 8-bit register pointer set by the first byte of a write,
// auto-incremented by every byte read or written. Reported points live in
// 0x02 (count in bits 3:0) and six registers per point from 0x03, 0x09, 0x0F,
// 0x15, 0x1B: byte 0 = event (0x8 contact) << 4 | y bits 11:8, byte 1 = y low,
// byte 2 = touch id << 4 | x bits 11:8, byte 3 = x low. Library version 0x30,
// 0x03 at 0xA1/0xA2. Written registers keep what was written (0x00, 0x80,
// 0x88, 0xA4, ...); the point registers 0x01 to 0x20 are read-only.
//
// Reset: while PC13 is driven low the controller ignores the bus; after it
// rises the controller boots for `boot` cycles (at most the 50 ms the driver
// waits) and then answers. Its registers return to their power-on values.
#pragma once

#include <cstdint>
#include <vector>

#include "vboard/i2c_slave.h"
#include "vboard/touch_reset_line.h"

namespace vb {

class Ft5206Model : public I2cSlave {
 public:
  struct Touch {
    uint8_t id;
    uint16_t x, y;
  };
  static constexpr uint8_t kAddress = 0x38;

  explicit Ft5206Model(uint64_t boot = ms_to_cycles(30));

  // Up to five touches, reported in slots 0.. in the order given; an empty
  // list reports no touch. Rewrites the point registers 0x02 to 0x20 (after
  // a read transaction in progress has ended).
  void set_touches(const std::vector<Touch>& touches);
  void release() { set_touches({}); }
  // Test side: a register as the firmware would read it, and a direct write
  // that stays until the next set_touches or reset (an odd status byte, a
  // point with another event code, another identity).
  uint8_t reg(uint8_t r) const { return regs_[r]; }
  void poke(uint8_t r, uint8_t v) { regs_[r] = v; }

  // The library version the controller reports after every reset.
  void set_identity(uint8_t a1, uint8_t a2) {
    id_[0] = a1;
    id_[1] = a2;
    regs_[0xA1] = a1;
    regs_[0xA2] = a2;
  }

  bool in_reset() const;
  bool booted() const;
  int reset_pulses() const { return reset_.pulses(); }
  // Every register write the controller accepted, in order: (register, value).
  const std::vector<std::pair<uint8_t, uint8_t>>& writes() const { return writes_; }
  // Point-register reads (transactions reading from 0x03 + 6i), in order.
  int point_reads() const { return point_reads_; }
  int status_reads() const { return status_reads_; }

 protected:
  bool ready() const override { return booted(); }
  bool on_address(bool read) override;
  bool on_write(uint8_t byte, int index) override;
  uint8_t on_read() override;
  void on_other_pins(int port, uint16_t changed_mask) override;
  void on_stop() override { end_transaction(); }
  void on_abort() override { end_transaction(); }

 private:
  void power_on_registers();
  void write_points();
  uint64_t boot_;
  uint64_t ready_at_ = 0;
  TouchResetLine reset_;
  uint8_t regs_[256];
  uint8_t id_[2] = {0x30, 0x03};
  uint8_t ptr_ = 0;
  void end_transaction();

  std::vector<Touch> touches_;
  // Touches set while the firmware is reading: the point registers keep the
  // frame the read started with until its end, as the controller's own
  // double buffering does, so no read mixes two frames.
  bool in_read_ = false;
  bool pending_ = false;
  std::vector<std::pair<uint8_t, uint8_t>> writes_;
  int point_reads_ = 0, status_reads_ = 0;
};

}  // namespace vb
