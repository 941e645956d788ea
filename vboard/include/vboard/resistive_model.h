// The resistive touch panel with its converter, on the touch wires:
// TCLK PB0 and TDIN PF11 (from the firmware), DOUT PB2 (to the firmware),
// TCS PC13 (select, active low) and PEN PB1 (low while the panel is touched).
//
// A conversion: on TCS falling the converter counts TCLK rising edges; edges
// 1 to 8 shift the command in from TDIN (bit 7 start, bits 6-4 channel: 0xD0
// is channel 5, 0x90 channel 1). After the 9th rising edge (the busy clock)
// the 12-bit result goes out on DOUT, bit 11 first, one bit on each falling
// edge from the one that ends the 9th clock; later bits read 0. DOUT is
// released while TCS is high, and clocks then are ignored (they are traffic
// for a controller sharing the wires).
//
// Values: one steady value per channel, set by the test or the script, with
// optional noise; queued values, per command byte, are used first, one per
// conversion. PEN is independent of the values: the panel is touched or not.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "vboard/board.h"

namespace vb {

class ResistiveModel : public PinDevice {
 public:
  ResistiveModel();
  ~ResistiveModel() override;
  ResistiveModel(const ResistiveModel&) = delete;
  ResistiveModel& operator=(const ResistiveModel&) = delete;

  // Raw 12-bit values of channel 5 (command 0xD0: the firmware's X with
  // touchtype 0) and channel 1 (command 0x90: its Y).
  void set_values(uint16_t ch5, uint16_t ch1);
  void set_pen(bool down);
  void touch(uint16_t ch5, uint16_t ch1) {
    set_values(ch5, ch1);
    set_pen(true);
  }
  void release() { set_pen(false); }
  bool pen() const { return pen_; }
  // Values for the next conversions with command byte `cmd`, in order.
  void queue(uint8_t cmd, const std::vector<uint16_t>& values);
  // Each conversion adds an integer in [-amplitude, amplitude] (a fixed
  // pseudo-random sequence from `seed`), clamped to 0..4095.
  void set_noise(int amplitude, uint32_t seed = 1);

  struct Conversion {
    uint8_t cmd;
    uint16_t value;
    uint64_t time;
  };
  const std::vector<Conversion>& conversions() const { return conversions_; }
  void clear_conversions() { conversions_.clear(); }

  void pins_changed(int port, uint16_t changed_mask) override;

 private:
  uint16_t convert(uint8_t cmd);
  void drive_dout(int bit);  // -1 releases

  Board& board_;
  bool pen_ = false;
  uint16_t ch5_ = 0, ch1_ = 0;
  std::map<uint8_t, std::deque<uint16_t>> queued_;
  int noise_ = 0;
  uint32_t rng_ = 1;

  int tclk_ = 0, tcs_ = 1;
  bool selected_ = false;
  int edges_ = 0;
  uint8_t cmd_ = 0;
  uint16_t result_ = 0;
  std::vector<Conversion> conversions_;
};

}  // namespace vb
