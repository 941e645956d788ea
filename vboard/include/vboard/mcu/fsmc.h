// The FSMC: its control registers (BCR/BTR of the four NOR/SRAM regions and
// the extended-mode write timing registers), what a bus cycle on bank 1
// region 4 costs by the programmed timing, the host-bus cycles to the device
// on the bank, and the bus recorder.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace vb {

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

constexpr uintptr_t kFsmcRegBase = 0xA0000000u;
// The memory banks (0x60000000-0x6FFFFFFF): every access is a host-bus cycle.
inline bool in_fsmc_bank(uintptr_t addr) { return (addr >> 28) == 6; }
// Address line A6 of a 16-bit bus (byte address bit 7): data, not command.
inline bool fsmc_data_line(uintptr_t addr) { return ((addr >> 7) & 1) != 0; }

class Fsmc {
 public:
  // Reset values of the registers; no device, recorder cleared and off, no
  // observer, cycle count 0.
  void reset();

  // Control registers by offset from kFsmcRegBase (BTCR at 0x00-0x1C, BWTR
  // at 0x104-0x11C); `has_reg` says whether an offset is one.
  static bool has_reg(unsigned off) { return off < 0x20 || (off >= 0x104 && off < 0x120); }
  uint32_t reg(unsigned off) const;
  void write_reg(unsigned off, uint32_t v);

  bool enabled() const { return (btcr_[6] & 1u) != 0; }  // region 4 (BCR4 MBKEN)

  // HCLK cycles of a write or read on region 4. Mode A: address setup, data
  // setup and one cycle to release; in extended mode BWTR4 governs writes.
  uint64_t write_cost() const {
    const uint32_t t = (btcr_[6] & kExtMod) ? bwtr_[6] : btcr_[7];
    return (t & 0xFu) + ((t >> 8) & 0xFFu) + 2;
  }
  uint64_t read_cost() const {
    const uint32_t t = btcr_[7];
    return (t & 0xFu) + ((t >> 8) & 0xFFu) + 2;
  }

  // One host-bus cycle at board time `now` (after its cost is charged).
  void bus_write(uintptr_t addr, uint16_t v, uint64_t now) {
    const bool data = fsmc_data_line(addr);
    record(data ? BusKind::DataWrite : BusKind::CmdWrite, v, now);
    if (dev_ != nullptr) dev_->bus_write(data, v);
  }
  uint16_t bus_read(uintptr_t addr, uint64_t now) {
    const bool data = fsmc_data_line(addr);
    // A floating bus reads as all ones.
    const uint16_t v = dev_ != nullptr ? dev_->bus_read(data) : 0xFFFF;
    record(data ? BusKind::DataRead : BusKind::StatusRead, v, now);
    return v;
  }

  void attach(HostBusDevice* dev) { dev_ = dev; }
  HostBusDevice* device() const { return dev_; }

  void record_on(bool on) { recording_ = on; }
  const std::vector<BusCycle>& cycles() const { return log_; }
  void clear_record() { log_.clear(); }
  uint64_t count() const { return count_; }
  void set_observer(std::function<void(const BusCycle&)> fn) { observer_ = std::move(fn); }

 private:
  static constexpr uint32_t kExtMod = 1u << 14;  // BCR EXTMOD

  void record(BusKind k, uint16_t v, uint64_t now) {
    ++count_;
    if (recording_ || observer_) {
      const BusCycle c{now, k, v};
      if (recording_) log_.push_back(c);
      if (observer_) observer_(c);
    }
  }

  uint32_t btcr_[8];
  uint32_t bwtr_[7];
  HostBusDevice* dev_ = nullptr;
  bool recording_ = false;
  std::vector<BusCycle> log_;
  uint64_t count_ = 0;
  std::function<void(const BusCycle&)> observer_;
};

}  // namespace vb
