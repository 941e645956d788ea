/*
 * Emulates a touch controller with 16-bit register addresses, plus one concrete variant with its
 * own identifier and configuration block. A master writes two pointer bytes, then writes or reads
 * data with the pointer advancing. New reports are made lazily: addressing the device for a read
 * copies the current touches into the registers if the report time has come and the previous
 * report was taken. Clearing the ready bit in the status register sets the time of the next
 * report. Written configurations are judged only when the write transaction ends.
 */
#include "vboard/gt9147_model.h"

#include <algorithm>
#include <cstring>

namespace vb {

namespace {
constexpr I2cPin kScl{Port::B, 0};
constexpr I2cPin kSda{Port::F, 11};
constexpr uint16_t kPointsEnd = Reg16TouchModel::kRegEnd;

bool read_only(uint16_t r) {
  // Product identifier and firmware information, and the report records.
  return (r >= 0x8140 && r < Reg16TouchModel::kStatusReg) || r >= Reg16TouchModel::kPointBase;
}

// The checksum makes the sum of all bytes before the last two, plus itself, zero modulo 256. A sum
// ending in 0xD0 gives 0x30, and a sum ending in 0x00 gives 0x100, which the cast turns into 0.
uint8_t block_checksum(const uint8_t* block) {
  unsigned sum = 0;
  for (int i = 0; i < Reg16TouchModel::kConfigSize - 2; ++i) sum += block[i];
  return static_cast<uint8_t>(0x100 - (sum & 0xFF));
}
}  // namespace

Reg16TouchModel::Reg16TouchModel(const std::string& product_id, const uint8_t* config, int max_points,
                                 uint64_t boot, uint64_t report_period)
    : I2cSlave(kAddress, kScl, kSda, 1u << static_cast<int>(Port::C)),
      product_id_(product_id),
      max_points_(max_points),
      boot_(boot),
      period_(report_period ? report_period : 1),
      reset_(board()) {
  std::memset(regs_, 0, sizeof regs_);
  // The configuration must be loaded first, because power_on_registers() saves and restores
  // whatever block is in the registers.
  load_config(config);
  power_on_registers();
  // A newly built model is ready at once; the boot delay applies only after a reset pulse.
  ready_at_ = board().now();
  next_report_at_ = ready_at_ + period_;
}

void Reg16TouchModel::power_on_registers() {
  // Everything but the configuration block.
  uint8_t block[kConfigSize];
  // The configuration block is carried across the wipe, so a configuration the master wrote
  // survives a reset.
  std::memcpy(block, regs_ + idx(kConfigReg), kConfigSize);
  std::memset(regs_, 0, sizeof regs_);
  std::memcpy(regs_ + idx(kConfigReg), block, kConfigSize);
  for (int i = 0; i < 4; ++i)
    regs_[idx(kProductIdReg) + i] = i < static_cast<int>(product_id_.size()) ? static_cast<uint8_t>(product_id_[i]) : 0;
  ptr_ = 0;
}

bool Reg16TouchModel::in_reset() const { return reset_.asserted(board()); }

bool Reg16TouchModel::booted() const { return !reset_.asserted(board()) && board().now() >= ready_at_; }

void Reg16TouchModel::on_other_pins(int port, uint16_t changed_mask) {
  (void)port;
  (void)changed_mask;
  const TouchResetLine::Edge edge = reset_.update(board());
  if (edge == TouchResetLine::Edge::Asserted) bus_reset();
  if (edge != TouchResetLine::Edge::Released) return;
  // The end of a reset pulse: power-on state, then boot.
  bus_reset();
  // bus_reset() ends a transaction without calling on_stop() or on_abort(), so a half-gathered
  // write and its pending configuration check have to be dropped here.
  writing_ = false;
  current_.data.clear();
  fresh_written_ = false;
  power_on_registers();
  ready_at_ = board().now() + boot_;
  next_report_at_ = ready_at_ + period_;
}

// Gives the first report time strictly later than t on the grid that starts at ready_at_. With
// ready_at_ 1000 and period_ 100, t = 1250 gives 1300 and t = 1300 gives 1400. The constructor
// turns a period of 0 into 1 to keep the division defined.
uint64_t Reg16TouchModel::next_boundary_after(uint64_t t) const {
  if (t < ready_at_) return ready_at_ + period_;
  return ready_at_ + ((t - ready_at_) / period_ + 1) * period_;
}

// The status byte is stored as given and is not checked against the number of points, so
// set_report() can present a count that disagrees with the records. Points beyond the room in the
// register area are left out.
void Reg16TouchModel::write_points(const std::vector<Touch>& points, uint8_t status) {
  std::memset(regs_ + idx(kPointBase), 0, kPointsEnd - kPointBase);
  const size_t room = (kPointsEnd - kPointBase) / kPointStride;
  for (size_t i = 0; i < points.size() && i < room; ++i) {
    uint8_t* p = regs_ + idx(kPointBase) + kPointStride * i;
    const Touch& t = points[i];
    p[0] = t.id;
    p[1] = static_cast<uint8_t>(t.x & 0xFF);
    p[2] = static_cast<uint8_t>(t.x >> 8);
    p[3] = static_cast<uint8_t>(t.y & 0xFF);
    p[4] = static_cast<uint8_t>(t.y >> 8);
    p[5] = static_cast<uint8_t>(t.size & 0xFF);
    p[6] = static_cast<uint8_t>(t.size >> 8);
  }
  regs_[idx(kStatusReg)] = status;
}

// Called when the master addresses the device for a read, so the touches are sampled at that
// moment and not at the report time. A report the master has not cleared is kept and blocks newer
// ones.
void Reg16TouchModel::maybe_report() {
  if (!auto_report_ || !booted()) return;
  if (regs_[idx(kStatusReg)] & 0x80) return;  // the last report is not taken yet
  if (board().now() < next_report_at_) return;
  write_points(touches_, static_cast<uint8_t>(0x80 | touches_.size()));
}

void Reg16TouchModel::set_touches(const std::vector<Touch>& touches) {
  const size_t n = std::min(touches.size(), static_cast<size_t>(max_points_));
  touches_.assign(touches.begin(), touches.begin() + static_cast<long>(n));
}

void Reg16TouchModel::report_now() {
  write_points(touches_, static_cast<uint8_t>(0x80 | touches_.size()));
}

void Reg16TouchModel::set_report(uint8_t status, const std::vector<Touch>& points) { write_points(points, status); }

// Addresses outside the register file read as 0, which also covers a master that reads past the
// end.
uint8_t Reg16TouchModel::reg(uint16_t r) const { return in_file(r) ? regs_[idx(r)] : 0; }

// Bypasses the read-only check, the write log and the side effects of store().
void Reg16TouchModel::poke(uint16_t r, uint8_t v) {
  if (in_file(r)) regs_[idx(r)] = v;
}

// Only four characters fit: a longer identifier is cut and a shorter one is padded with zeros.
void Reg16TouchModel::set_product_id(const std::string& id) {
  product_id_ = id;
  for (int i = 0; i < 4; ++i)
    regs_[idx(kProductIdReg) + i] = i < static_cast<int>(id.size()) ? static_cast<uint8_t>(id[i]) : 0;
}

std::array<uint8_t, Reg16TouchModel::kConfigSize> Reg16TouchModel::config() const {
  std::array<uint8_t, kConfigSize> out;
  std::memcpy(out.data(), regs_ + idx(kConfigReg), kConfigSize);
  return out;
}

void Reg16TouchModel::load_config(const uint8_t* block) { std::memcpy(regs_ + idx(kConfigReg), block, kConfigSize); }

void Reg16TouchModel::set_config_version(uint8_t v) {
  uint8_t* block = regs_ + idx(kConfigReg);
  block[0] = v;
  // The version is part of the summed bytes, so the checksum is computed after it is stored.
  block[kConfigSize - 2] = block_checksum(block);
}

bool Reg16TouchModel::on_address(bool read) {
  if (read) {
    maybe_report();
    if (ptr_ == kStatusReg) ++status_reads_;
    // Counts reads that start at the second byte of a record, the low byte of x, and only for the
    // first max_points_ records.
    if (ptr_ >= kPointBase + 1 && (ptr_ - kPointBase - 1) % kPointStride == 0 &&
        ptr_ < kPointBase + 1 + kPointStride * max_points_)
      ++point_reads_;
  }
  return true;
}

void Reg16TouchModel::store(uint16_t r, uint8_t v) {
  // Every attempt is logged, including those refused on the next line.
  writes_.emplace_back(r, v);
  if (!in_file(r) || read_only(r)) return;
  uint8_t& cell = regs_[idx(r)];
  if (r == kStatusReg) {
    const bool was_ready = (cell & 0x80) != 0;
    cell = v;
    // Only a change of the ready bit from 1 to 0 counts as taking the report; writing 0 again
    // neither counts nor moves the next report time.
    if (was_ready && (v & 0x80) == 0) {
      ++status_clears_;
      next_report_at_ = next_boundary_after(board().now());
    }
    return;
  }
  cell = v;
  // The check waits for end_write(), so the whole transaction is in the registers before the block
  // is judged.
  if (r == kConfigFreshReg) fresh_written_ = true;
}

bool Reg16TouchModel::on_write(uint8_t byte, int index) {
  if (index == 1) {
    ptr_high_ = byte;
    writing_ = false;
    return true;
  }
  // The pointer arrives high byte first: 0x81 then 0x4E selects 0x814E. Until this second byte
  // comes, ptr_ keeps its old value.
  if (index == 2) {
    ptr_ = static_cast<uint16_t>((ptr_high_ << 8) | byte);
    writing_ = true;
    current_.reg = ptr_;
    current_.data.clear();
    return true;
  }
  store(ptr_, byte);
  if (writing_) current_.data.push_back(byte);
  ptr_ = static_cast<uint16_t>(ptr_ + 1);
  return true;
}

uint8_t Reg16TouchModel::on_read() {
  const uint8_t v = reg(ptr_);
  ptr_ = static_cast<uint16_t>(ptr_ + 1);
  return v;
}

void Reg16TouchModel::end_write() {
  // A write that only sets the pointer, as before a read, carries no data and is not recorded as a
  // transaction.
  if (writing_ && !current_.data.empty()) write_transactions_.push_back(current_);
  writing_ = false;
  current_.data.clear();
  if (fresh_written_) {
    // A configuration is taken over when its flag is set and its checksum
    // holds; either way the registers keep what was written.
    const uint8_t* block = regs_ + idx(kConfigReg);
    if (block[kConfigSize - 1] == 0x01 && block[kConfigSize - 2] == block_checksum(block))
      ++config_updates_;
    else
      ++config_rejects_;
    fresh_written_ = false;
  }
}

void Reg16TouchModel::on_stop() { end_write(); }

// A repeated start also closes a write, so data sent before it is recorded and a pending
// configuration is judged.
void Reg16TouchModel::on_abort() { end_write(); }

// ---------------------------------------------------------------- GT9147

// The 480x272 configuration the module leaves the factory with: version
// 0x41, 480 x 272, five points, checksum 0x30.
const uint8_t Gt9147Model::kFactoryConfig[kConfigSize] = {
    0x41, 0xE0, 0x01, 0x10, 0x01, 0x05, 0x0F, 0x00, 0x01, 0x08, 0x28, 0x05, 0x50, 0x32, 0x03, 0x05,
    0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x89, 0x28, 0x0A, 0x17, 0x15,
    0x31, 0x0D, 0x00, 0x00, 0x02, 0x9B, 0x03, 0x25, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x32,
    0x00, 0x00, 0x00, 0x0F, 0x94, 0x94, 0xC5, 0x02, 0x07, 0x00, 0x00, 0x04, 0x8D, 0x13, 0x00, 0x5C,
    0x1E, 0x00, 0x3C, 0x30, 0x00, 0x29, 0x4C, 0x00, 0x1E, 0x78, 0x00, 0x1E, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x08, 0x0A, 0x0C, 0x0E, 0x10, 0x12, 0x14, 0x16, 0x18, 0x1A, 0x00, 0x00, 0x00, 0x00, 0x1F, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x02,
    0x04, 0x05, 0x06, 0x08, 0x0A, 0x0C, 0x0E, 0x1D, 0x1E, 0x1F, 0x20, 0x22, 0x24, 0x28, 0x29, 0xFF,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x30, 0x01,
};

Gt9147Model::Gt9147Model(uint64_t boot, uint64_t report_period)
    : Reg16TouchModel("9147", kFactoryConfig, 5, boot, report_period) {}

}  // namespace vb
