// A minimal display-controller stand-in for tests of the bus and register
// access: a register file behind the selected-register protocol (a command
// write selects, data cycles go to the selected register, status reads leave
// the selection alone), with status and read values a test can set.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "vboard/board.h"

namespace vb {

class RegisterStandIn : public HostBusDevice {
 public:
  uint8_t reg[256] = {};
  uint8_t selected = 0;
  uint8_t status = 0x50;          // write FIFO empty, read FIFO empty, idle
  uint8_t high_byte = 0;          // high byte of every data read
  std::deque<uint8_t> status_seq;  // returned by the next status reads, before `status`
  // Words written to the memory data port (register 0x04).
  std::vector<uint16_t> port_words;
  // Called after each data write with the selected register and the word.
  std::function<void(uint8_t reg, uint16_t word)> on_data_write;
  // Called on each data read; may change `reg` first (e.g. a self-clearing bit).
  std::function<void(uint8_t reg)> on_data_read;

  void bus_write(bool data, uint16_t value) override {
    if (!data) {
      selected = static_cast<uint8_t>(value);
      return;
    }
    if (selected == 0x04) port_words.push_back(value);
    reg[selected] = static_cast<uint8_t>(value);
    if (on_data_write) on_data_write(selected, value);
  }

  uint16_t bus_read(bool data) override {
    if (!data) {
      if (!status_seq.empty()) {
        const uint8_t s = status_seq.front();
        status_seq.pop_front();
        return s;
      }
      return status;
    }
    if (on_data_read) on_data_read(selected);
    return static_cast<uint16_t>(uint16_t(high_byte) << 8 | reg[selected]);
  }
};

}  // namespace vb
