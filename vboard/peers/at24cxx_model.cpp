/*
 * Emulates a 256-byte class I2C EEPROM with eight-byte pages. Written bytes gather in a page
 * buffer and reach the memory array only at the stop condition, which also starts a write cycle
 * during which the address is refused. Reads come straight from the array through the same pointer
 * that writes set and advance.
 */
#include "vboard/at24cxx_model.h"

#include <cstdio>

namespace vb {

namespace {
constexpr I2cPin kScl{Port::B, 8};
constexpr I2cPin kSda{Port::B, 9};
}  // namespace

At24cxxModel::At24cxxModel(uint64_t write_cycle) : I2cSlave(kAddress, kScl, kSda), write_cycle_(write_cycle) {
  mem_.fill(0xFF);
}

bool At24cxxModel::load_file(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  mem_.fill(0xFF);
  // A short file leaves the remaining bytes at 0xFF, and excess data is ignored.
  const size_t n = std::fread(mem_.data(), 1, mem_.size(), f);
  (void)n;
  std::fclose(f);
  return true;
}

bool At24cxxModel::save_file(const std::string& path) const {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(mem_.data(), 1, mem_.size(), f) == mem_.size();
  // Closing comes first so the file is closed even after a short write; its result counts because
  // buffered data may fail only then.
  return std::fclose(f) == 0 && ok;
}

bool At24cxxModel::busy() const { return board().now() < busy_until_; }

bool At24cxxModel::on_address(bool read) {
  (void)read;
  if (busy()) return false;  // in its write cycle the device does not answer
  latched_ = 0;
  page_mask_ = 0;
  return true;
}

bool At24cxxModel::on_write(uint8_t byte, int index) {
  if (index == 1) {
    ptr_ = byte;
    page_base_ = static_cast<uint8_t>(byte & ~7u);
    return true;
  }
  const unsigned slot = ptr_ & 7u;
  page_[slot] = byte;
  page_mask_ = static_cast<uint8_t>(page_mask_ | (1u << slot));
  ++latched_;
  // After 0x0F the pointer returns to 0x08, so a ninth data byte replaces the first.
  ptr_ = static_cast<uint8_t>(page_base_ | ((ptr_ + 1) & 7u));  // wraps inside the page
  return true;
}

uint8_t At24cxxModel::on_read() {
  const uint8_t v = mem_[ptr_];
  ptr_ = static_cast<uint8_t>(ptr_ + 1);
  return v;
}

void At24cxxModel::on_stop() {
  // A transfer that latched no data, such as a read or a bare pointer write, starts no write
  // cycle.
  if (latched_ == 0) return;
  for (unsigned slot = 0; slot < 8; ++slot) {
    if (page_mask_ & (1u << slot)) {
      mem_[page_base_ | slot] = page_[slot];
      ++programmed_;
    }
  }
  latched_ = 0;
  page_mask_ = 0;
  busy_until_ = board().now() + write_cycle_;
}

}  // namespace vb
