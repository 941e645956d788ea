// USART1: the console. Every byte the firmware transmits is logged with its
// board time; transmission takes one character time (10 bits at the
// programmed rate) before TC and TXE are set again, unless untimed. Bytes
// scripted for the receive line arrive at their board times; one arriving
// while the previous is unread is lost (overrun). The receive interrupt is
// asserted while RXNEIE and RXNE are both set.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vb {

class Board;

struct ConsoleByte {
  uint64_t time;
  uint8_t byte;
};

constexpr uintptr_t kUsart1Base = 0x40011000u;
constexpr uintptr_t kUsartSize = 0x20u;
inline bool in_usart1(uintptr_t word) { return word >= kUsart1Base && word < kUsart1Base + kUsartSize; }

class Usart {
 public:
  explicit Usart(Board& board) : board_(board) {}

  // SR with TC and TXE, every other register 0, timed, no overrun, console
  // log and listener cleared.
  void reset();

  // A register by offset as the firmware reads it: reading DR clears RXNE.
  uint32_t read(unsigned off);
  // A whole register value written by the firmware: SR clears only RXNE and
  // TC, DR transmits, CR1 may enable the receive interrupt.
  void write(unsigned off, uint32_t v);
  // The register as stored (no side effect).
  uint32_t reg(unsigned off) const { return r_[(off / 4) & 7]; }

  // A byte on the receive line at board time `at`.
  void receive(uint8_t byte, uint64_t at);
  bool overrun() const { return overrun_; }
  void set_timed(bool on) { timed_ = on; }

  // The receive interrupt's request line.
  bool irq_asserted() const;

  const std::vector<ConsoleByte>& console() const { return console_; }
  std::string console_text() const;
  void set_console_listener(std::function<void(uint8_t)> fn) { listener_ = std::move(fn); }

 private:
  Board& board_;
  uint32_t r_[8];  // SR, DR, BRR, CR1, CR2, CR3, GTPR
  uint64_t tc_at_ = 0;
  bool timed_ = true;
  bool overrun_ = false;
  std::vector<ConsoleByte> console_;
  std::function<void(uint8_t)> listener_;
};

}  // namespace vb
