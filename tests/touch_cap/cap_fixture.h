// Fixture of the GT9147 and KP4406 driver tests: the touch-module fixture (a
// fresh board, delays running, console untimed) with one of the two
// controller models on the touch bus, and helpers that read the decoded bus
// log by transaction.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "touch_fixture.h"
#include "vboard/gt9147_model.h"
#include "vboard/kp4406_model.h"

// One driver and the controller it talks to.
struct CapDriver {
  const char* name;
  u8 (*init)(void);
  u8 (*scan)(u8);
  uint16_t width, height;  // the largest point 0 the scan keeps
  bool kp4406;
  std::unique_ptr<vb::Reg16TouchModel> make_model() const {
    if (kp4406) return std::make_unique<vb::Kp4406Model>();
    return std::make_unique<vb::Gt9147Model>();
  }
};

inline void PrintTo(const CapDriver& d, std::ostream* os) { *os << d.name; }

// The decoded log cut at every stop: "S 28+ 81+ 4E+ S 29+ 81- P" is one.
inline std::vector<std::string> transactions(const std::vector<vb::I2cEvent>& log) {
  std::vector<std::string> out;
  std::vector<vb::I2cEvent> cur;
  for (const vb::I2cEvent& e : log) {
    cur.push_back(e);
    if (e.kind == vb::I2cEvent::Kind::Stop) {
      out.push_back(vb::i2c_log_text(cur));
      cur.clear();
    }
  }
  if (!cur.empty()) out.push_back(vb::i2c_log_text(cur));
  return out;
}

// Bytes of a logged transaction (address byte and repeated start included).
inline int bytes_in(const std::string& transaction) {
  int n = 0;
  for (char c : transaction) n += (c == '+' || c == '-');
  return n;
}

// Time of the last change of PC13 (the controller reset) to `level`.
inline uint64_t reset_edge(const vb::Board& board, int level) {
  uint64_t t = 0;
  for (const vb::PinChange& c : board.pin_changes())
    if (c.port == static_cast<int>(vb::Port::C) && c.pin == 13 && c.level == level) t = c.time;
  return t;
}
