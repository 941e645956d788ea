// USART1: the console, on PCLK2 as RCC sets it.
//
// Transmit: a byte written to DR moves to the shift register at once when
// it is idle (TXE stays set), or waits in DR until the frame before it has
// left (TXE clear meanwhile). A frame takes its start bit, 8 or 9 data bits
// (M) and its stop bits (CR2 STOP) at the baud BRR gives against PCLK2
// (oversampling by 16, or by 8 with OVER8); TC sets when a frame has left
// and nothing waits in DR, and clears by a read of SR followed by a write of
// DR (or by writing it 0). Untimed, every frame leaves at once. Every byte
// written is logged with its board time, and with the frame it went out in:
// the board's console is a terminal at 115200 8N1, and bytes sent with
// another frame format, at a baud more than 3% from 115200, or with the
// transmitter off are counted as unreadable there.
//
// Receive: bytes scripted for the line arrive at their board times; one
// arriving while the previous is unread is lost (ORE). IDLE sets one frame
// time after a byte when no other starts by then. ORE and IDLE clear by a
// read of SR followed by a read of DR.
//
// The interrupt request is asserted while TXE with TXEIE, TC with TCIE,
// RXNE or ORE with RXNEIE, or IDLE with IDLEIE is set. PEIE, EIE, LBDIE and
// CTSIE are held: their flags never set on this board's line (received
// bytes always arrive whole, at the programmed format; LIN and the CTS line
// are not modelled). What the board does not model -- send break, mute mode,
// LIN, synchronous mode, IrDA, smartcard, half-duplex, DMA and hardware flow
// control -- stops the run naming the bit when an image sets it.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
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
  static constexpr uint32_t kTerminalBaud = 115200;

  explicit Usart(Board& board) : board_(board) {}

  // SR with TC and TXE, every other register 0, timed, no overrun, console
  // log, frame record and listener cleared.
  void reset();

  // A register by offset as the firmware reads it (the clear sequences of
  // TC, IDLE and ORE; reading DR clears RXNE).
  uint32_t read(unsigned off);
  // A whole register value written by the firmware: SR clears only RXNE and
  // TC, DR transmits, the control registers may raise or drop the request.
  void write(unsigned off, uint32_t v);
  // The register as stored (no side effect).
  uint32_t reg(unsigned off) const { return r_[(off / 4) & 7]; }

  // A byte on the receive line at board time `at`.
  void receive(uint8_t byte, uint64_t at);
  bool overrun() const { return overrun_; }
  void set_timed(bool on) { timed_ = on; }

  // The interrupt's request line.
  bool irq_asserted() const;

  const std::vector<ConsoleByte>& console() const { return console_; }
  std::string console_text() const;
  void set_console_listener(std::function<void(uint8_t)> fn) { listener_ = std::move(fn); }

  // The frame a byte written now goes out in, e.g. "115226 baud 8N1" (data
  // bits, parity N/E/O, stop bits).
  std::string frame_format() const;
  // What the console's terminal could not read: "" when every byte went out
  // at 115200 8N1 within 3%; else how many did not, and the first frame
  // they went out in. Likewise the bytes the terminal sent that came in
  // while the receiver was set to another frame, which could not read them.
  std::string frame_problem() const;

 private:
  uint64_t frame_time() const;  // board time of one frame at the programmed format
  uint64_t bit_clocks() const;  // PCLK2 cycles of a bit by BRR and OVER8 (0 for BRR 0)
  bool terminal_reads() const;  // the programmed frame is 8N1 within 3% of 115200
  void shift_out();             // DR's byte to the shift register
  void frame_sent(uint64_t seq);
  void refresh_irq();  // the request, when asserted, reaches the NVIC
  void check_unmodelled(unsigned off, uint32_t v);

  Board& board_;
  uint32_t r_[8];          // SR, DR (received), BRR, CR1, CR2, CR3, GTPR
  bool tdr_full_ = false;  // a byte waits in DR for the shift register
  bool shifting_ = false;
  uint64_t seq_ = 0;       // the frame in the shift register (stale events are ignored)
  uint32_t sr_seen_ = 0;   // SR as last read, for the clear sequences
  bool timed_ = true;
  bool overrun_ = false;
  bool idle_armed_ = false;       // a byte was received since IDLE last set
  uint64_t last_rx_ = 0;          // arrival time of the last byte received
  std::multiset<uint64_t> rx_due_;  // arrival times of bytes scheduled on the line
  uint64_t bad_bytes_ = 0;
  std::string first_bad_;
  uint64_t rx_bytes_ = 0, bad_rx_ = 0;  // bytes received, and in another frame than 8N1 at 115200
  std::string first_bad_rx_;
  std::vector<ConsoleByte> console_;
  std::function<void(uint8_t)> listener_;
};

}  // namespace vb
