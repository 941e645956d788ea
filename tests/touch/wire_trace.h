// Wire traces for the software I2C buses: the level changes of SCL ("C0",
// "C1") and SDA ("D0", "D1") in time order, with every SysTick wait between
// them as its length in microseconds ("2", "30").
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "vboard/board.h"

struct WirePins {
  vb::Port scl_port;
  int scl_pin;
  vb::Port sda_port;
  int sda_pin;
};

constexpr WirePins kTouchWires{vb::Port::B, 0, vb::Port::F, 11};
constexpr WirePins kEepromWires{vb::Port::B, 8, vb::Port::B, 9};

inline std::string wire_trace(const vb::Board& board, const WirePins& w) {
  struct Item {
    uint64_t time;
    int order;
    std::string text;
  };
  std::vector<Item> items;
  int n = 0;
  for (const vb::PinChange& c : board.pin_changes()) {
    const bool scl = c.port == static_cast<int>(w.scl_port) && c.pin == w.scl_pin;
    const bool sda = c.port == static_cast<int>(w.sda_port) && c.pin == w.sda_pin;
    if (!scl && !sda) continue;
    items.push_back({c.time, n++, std::string(scl ? "C" : "D") + (c.level ? "1" : "0")});
  }
  for (const vb::Countdown& c : board.countdowns()) {
    // 21 SysTick ticks per microsecond (HCLK / 8).
    items.push_back({c.start, n++, std::to_string(c.reload / 21)});
  }
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.time < b.time; });
  std::string s;
  for (const Item& i : items) {
    if (!s.empty()) s += ' ';
    s += i.text;
  }
  return s;
}

// SDA as it stood at each rising edge of SCL.
inline std::vector<int> bits_at_rising_edges(const vb::Board& board, const WirePins& w, int sda_start) {
  std::vector<int> bits;
  int sda = sda_start;
  for (const vb::PinChange& c : board.pin_changes()) {
    if (c.port == static_cast<int>(w.sda_port) && c.pin == w.sda_pin) sda = c.level;
    if (c.port == static_cast<int>(w.scl_port) && c.pin == w.scl_pin && c.level == 1) bits.push_back(sda);
  }
  return bits;
}

inline std::string repeat(const std::string& item, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? " " : "") + item;
  return s;
}
