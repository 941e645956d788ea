// A 256-byte AT24Cxx-family EEPROM (an AT24C02) at address 0x50 on the
// EEPROM I2C bus, PB8 (SCL) / PB9 (SDA).
//
// The first byte of a write sets the address pointer; further bytes are
// latched into the 8-byte page of the pointer (wrapping inside the page) and
// programmed at the stop, which starts the write cycle: for `write_cycle`
// cycles (at most the 10 ms the firmware waits) the device acknowledges
// nothing. A repeated start before the stop drops the latched bytes. Reads
// send the byte at the pointer and advance it, wrapping at 256. A fresh
// device holds 0xFF everywhere.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "vboard/i2c_slave.h"

namespace vb {

class At24cxxModel : public I2cSlave {
 public:
  static constexpr uint8_t kAddress = 0x50;
  static constexpr int kSize = 256;

  explicit At24cxxModel(uint64_t write_cycle = ms_to_cycles(5));

  // ---- test side
  uint8_t byte(int addr) const { return mem_[static_cast<size_t>(addr & 0xFF)]; }
  void set_byte(int addr, uint8_t v) { mem_[static_cast<size_t>(addr & 0xFF)] = v; }
  void fill(uint8_t v) { mem_.fill(v); }
  const std::array<uint8_t, kSize>& memory() const { return mem_; }
  // Contents from / to a file of up to 256 bytes (a shorter file leaves the
  // rest 0xFF). False when the file cannot be read or written.
  bool load_file(const std::string& path);
  bool save_file(const std::string& path) const;
  // Bytes programmed so far (one per byte of each completed write).
  int bytes_programmed() const { return programmed_; }
  bool busy() const;

 protected:
  bool on_address(bool read) override;
  bool on_write(uint8_t byte, int index) override;
  uint8_t on_read() override;
  void on_stop() override;
  void on_abort() override { latched_ = 0; }

 private:
  std::array<uint8_t, kSize> mem_;
  uint64_t write_cycle_;
  uint64_t busy_until_ = 0;
  uint8_t ptr_ = 0;
  // Page buffer of the write in progress.
  uint8_t page_[8] = {};
  uint8_t page_mask_ = 0;  // bytes of the page latched
  uint8_t page_base_ = 0;
  int latched_ = 0;
  int programmed_ = 0;
};

}  // namespace vb
