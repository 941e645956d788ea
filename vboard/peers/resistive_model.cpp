/*
 * Emulates a resistive touch converter on a clocked serial link. Selecting the chip restarts its
 * clock counter, the first eight rising edges shift in a command, and the eighth starts a
 * conversion. The 12-bit result then goes out on falling edges. Results come from values queued
 * for that exact command first, then from the fixed channel values with optional noise.
 */
#include "vboard/resistive_model.h"

namespace vb {

ResistiveModel::ResistiveModel() : board_(Board::get()) {
  tclk_ = board_.level(Port::B, 0);
  tcs_ = board_.level(Port::C, 13);
  // A select line already low counts as a selection from now on.
  selected_ = tcs_ == 0;
  if (selected_) drive_dout(0);
  board_.add_pin_device(this, (1u << static_cast<int>(Port::B)) | (1u << static_cast<int>(Port::C)));
}

ResistiveModel::~ResistiveModel() {
  board_.remove_pin_device(this);
  board_.drive(Port::B, 2, Drive::None);
  board_.drive(Port::B, 1, Drive::None);
}

void ResistiveModel::set_values(uint16_t ch5, uint16_t ch1) {
  ch5_ = static_cast<uint16_t>(ch5 & 0x0FFF);
  ch1_ = static_cast<uint16_t>(ch1 & 0x0FFF);
}

void ResistiveModel::set_pen(bool down) {
  pen_ = down;
  board_.drive(Port::B, 1, down ? Drive::Low : Drive::None);
}

void ResistiveModel::queue(uint8_t cmd, const std::vector<uint16_t>& values) {
  auto& q = queued_[cmd];
  for (uint16_t v : values) q.push_back(static_cast<uint16_t>(v & 0x0FFF));
}

void ResistiveModel::set_noise(int amplitude, uint32_t seed) {
  noise_ = amplitude < 0 ? 0 : amplitude;
  // The generator starts from a nonzero state; a seed of 0 behaves like 1.
  rng_ = seed == 0 ? 1 : seed;
}

uint16_t ResistiveModel::convert(uint8_t cmd) {
  if ((cmd & 0x80) == 0) return 0;  // no start bit: no conversion
  auto it = queued_.find(cmd);
  if (it != queued_.end() && !it->second.empty()) {
    const uint16_t v = it->second.front();
    it->second.pop_front();
    return v;
  }
  // Bits 4 to 6 of the command pick the channel: 0xD0 gives 5 and 0x90 gives 1. Other channels
  // have a base value of 0.
  const int channel = (cmd >> 4) & 7;
  int v = channel == 5 ? ch5_ : channel == 1 ? ch1_ : 0;
  if (noise_ > 0) {
    rng_ = rng_ * 1664525u + 1013904223u;
    // Spreads the noise evenly around zero: an amplitude of 3 takes the remainder modulo 7, 0 to
    // 6, and shifts it to -3 to 3. The limits keep the sum within 12 bits.
    v += static_cast<int>((rng_ >> 8) % static_cast<uint32_t>(2 * noise_ + 1)) - noise_;
    if (v < 0) v = 0;
    if (v > 4095) v = 4095;
  }
  return static_cast<uint16_t>(v);
}

void ResistiveModel::drive_dout(int bit) {
  board_.drive(Port::B, 2, bit < 0 ? Drive::None : bit ? Drive::High : Drive::Low);
}

void ResistiveModel::pins_changed(int port, uint16_t changed_mask) {
  (void)changed_mask;
  if (port != static_cast<int>(Port::B) && port != static_cast<int>(Port::C)) return;
  const int tcs = board_.level(Port::C, 13);
  if (tcs != tcs_) {
    tcs_ = tcs;
    selected_ = tcs == 0;
    // A select change in either direction throws away a partly received command.
    edges_ = 0;
    cmd_ = 0;
    drive_dout(selected_ ? 0 : -1);
  }
  const int tclk = board_.level(Port::B, 0);
  if (tclk == tclk_) return;
  tclk_ = tclk;
  if (!selected_) return;
  if (tclk) {
    ++edges_;
    if (edges_ <= 8) {
      cmd_ = static_cast<uint8_t>((cmd_ << 1) | (board_.level(Port::F, 11) & 1));
      if (edges_ == 8) {
        result_ = convert(cmd_);
        conversions_.push_back(Conversion{cmd_, result_, board_.now()});
      }
    }
  } else if (edges_ >= 9) {
    // Falling edge k after the busy clock presents bit 11 - k.
    const int k = edges_ - 9;
    drive_dout(k < 12 ? (result_ >> (11 - k)) & 1 : 0);
  }
}

}  // namespace vb
