// Capacitive touch controllers with 16-bit register numbers at bus address
// 0x14 on the touch I2C bus (PB0 SCL, PF11 SDA), reset on PC13 (active low);
// the interrupt line PB1 is not driven. Reg16TouchModel is what the GT9147 of
// the 480x272 module and the KP4406 have in common; Gt9147Model is the first.
//
// Framing: a write sets the register pointer with its first two bytes (high
// byte first); further bytes are stored from the pointer on. A read returns
// bytes from the pointer on. The pointer runs on by one with every byte read
// or written, across all 16 bits.
//
// Register file 0x8000-0x81FF (outside it reads give 0 and writes are
// dropped):
//   0x8040            control; keeps what is written
//   0x8047-0x8100     the 186-byte configuration block (0x8047 version,
//                     0x80FF checksum, 0x8100 "new configuration" flag);
//                     writable, and kept over a reset like the controller's
//                     non-volatile configuration
//   0x8140-0x8143     product identifier, four ASCII characters (read-only)
//   0x814E            report status: bit 7 a report is ready, bits 3:0 the
//                     number of points; the firmware writes 0 to take the
//                     report
//   0x814F + 8 i      point i: track id, x low, x high, y low, y high, size
//                     low, size high, reserved (read-only)
//
// Reports: every report period (virtual time, counted from the end of the
// boot) the controller makes a report of the touches present, whether there
// are any or not, so a lifted finger shows as a ready report of 0 points. A
// report stays in the status and point registers until the firmware clears
// bit 7 of the status; the next one is made at the first period boundary
// after that. A report is latched when the firmware reads the controller.
//
// Reset: while PC13 is driven low the controller ignores the bus; after it
// rises it boots for `boot` cycles, then answers. Every register except the
// configuration block returns to its power-on value.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "vboard/i2c_slave.h"
#include "vboard/touch_reset_line.h"

namespace vb {

class Reg16TouchModel : public I2cSlave {
 public:
  struct Touch {
    uint8_t id;
    uint16_t x, y;
    uint16_t size = 20;
  };
  // A write transaction with data: its first register and the bytes stored
  // (refused bytes are not part of it).
  struct WriteTransaction {
    uint16_t reg;
    std::vector<uint8_t> data;
  };

  static constexpr uint8_t kAddress = 0x14;
  static constexpr uint16_t kRegBase = 0x8000;
  static constexpr uint16_t kRegEnd = 0x8200;  // one past the last register
  static constexpr uint16_t kCtrlReg = 0x8040;
  static constexpr uint16_t kConfigReg = 0x8047;
  static constexpr int kConfigSize = 186;
  static constexpr uint16_t kChecksumReg = 0x80FF;
  static constexpr uint16_t kConfigFreshReg = 0x8100;
  static constexpr uint16_t kProductIdReg = 0x8140;
  static constexpr uint16_t kStatusReg = 0x814E;
  static constexpr uint16_t kPointBase = 0x814F;  // track id of point 0
  static constexpr int kPointStride = 8;

  // ---- test side
  // The touches of the next reports (at most max_points(); more are dropped).
  void set_touches(const std::vector<Touch>& touches);
  void release() { set_touches({}); }
  // Make the next report ready at once (it is latched at the next read).
  void report_now();
  void set_report_period(uint64_t cycles) { period_ = cycles ? cycles : 1; }
  // Off: no reports are made; the status and point registers keep what
  // set_report or poke put there.
  void set_auto_report(bool on) { auto_report_ = on; }
  // Load a report as it stands: the status byte and the point records 0.. of
  // `points` (an odd status, a point beyond the panel).
  void set_report(uint8_t status, const std::vector<Touch>& points);
  uint8_t reg(uint16_t r) const;
  void poke(uint16_t r, uint8_t v);
  // The product identifier reported after every reset (four characters).
  void set_product_id(const std::string& id);
  // The configuration block as the controller now holds it.
  std::array<uint8_t, kConfigSize> config() const;
  void load_config(const uint8_t* block);
  // Sets the version byte and makes the checksum match again.
  void set_config_version(uint8_t v);
  // Downloads taken over: write transactions that set the "new configuration"
  // flag with a block whose checksum is right.
  int config_updates() const { return config_updates_; }
  int config_rejects() const { return config_rejects_; }

  bool in_reset() const;
  bool booted() const;
  int reset_pulses() const { return reset_.pulses(); }
  int max_points() const { return max_points_; }
  // Every register write the controller accepted, in order.
  const std::vector<std::pair<uint16_t, uint8_t>>& writes() const { return writes_; }
  const std::vector<WriteTransaction>& write_transactions() const { return write_transactions_; }
  // Read transactions starting at the status register / at a point's x.
  int status_reads() const { return status_reads_; }
  int point_reads() const { return point_reads_; }
  // Reports the firmware took (wrote the status with bit 7 clear).
  int status_clears() const { return status_clears_; }

 protected:
  Reg16TouchModel(const std::string& product_id, const uint8_t* config, int max_points, uint64_t boot,
                  uint64_t report_period);

  bool ready() const override { return booted(); }
  bool on_address(bool read) override;
  bool on_write(uint8_t byte, int index) override;
  uint8_t on_read() override;
  void on_stop() override;
  void on_abort() override;
  void on_other_pins(int port, uint16_t changed_mask) override;

 private:
  static int idx(uint16_t r) { return r - kRegBase; }
  static bool in_file(uint16_t r) { return r >= kRegBase && r < kRegEnd; }
  void power_on_registers();
  void write_points(const std::vector<Touch>& points, uint8_t status);
  void maybe_report();
  uint64_t next_boundary_after(uint64_t t) const;
  void store(uint16_t r, uint8_t v);
  void end_write();
  std::string product_id_;
  int max_points_;
  uint64_t boot_;
  uint64_t period_;
  bool auto_report_ = true;
  uint64_t ready_at_ = 0;
  uint64_t next_report_at_ = 0;
  TouchResetLine reset_;
  uint8_t regs_[kRegEnd - kRegBase];
  uint16_t ptr_ = 0;
  uint16_t ptr_high_ = 0;
  std::vector<Touch> touches_;
  bool writing_ = false;
  bool fresh_written_ = false;
  WriteTransaction current_;
  std::vector<std::pair<uint16_t, uint8_t>> writes_;
  std::vector<WriteTransaction> write_transactions_;
  int status_reads_ = 0, point_reads_ = 0, status_clears_ = 0;
  int config_updates_ = 0, config_rejects_ = 0;
};

// The GT9147 of the 480x272 module: product id "9147", five points, its
// configuration preloaded with the 480x272 block (version 0x41).
class Gt9147Model : public Reg16TouchModel {
 public:
  static const uint8_t kFactoryConfig[kConfigSize];
  explicit Gt9147Model(uint64_t boot = ms_to_cycles(50), uint64_t report_period = ms_to_cycles(10));
};

}  // namespace vb
