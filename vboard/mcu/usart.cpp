// USART1: console log, timed transmission, scripted receive, the interrupt's
// request and the frame the console's terminal can read.
#include "vboard/mcu/usart.h"

#include <cstdio>
#include <cstring>

#include "stm32f4xx.h"
#include "vboard/board.h"

namespace vb {

namespace {

constexpr uint32_t kSrPe = 1u << 0, kSrOre = 1u << 3, kSrIdle = 1u << 4;
constexpr uint32_t kCr1Over8 = 1u << 15, kCr1Ps = 1u << 9, kCr1PeIe = 1u << 8, kCr1TxeIe = 1u << 7;
constexpr uint32_t kCr1IdleIe = 1u << 4;
// Half bits of each CR2 STOP setting: 1, 0.5, 2, 1.5 stop bits.
constexpr uint32_t kStopHalfBits[4] = {2, 1, 4, 3};
const char* const kStopName[4] = {"1", "0.5", "2", "1.5"};
// BRR 0 (never programmed) times frames as 115200 baud from 84 MHz would.
constexpr uint32_t kUnsetBrr = 729;

struct Unmodelled {
  unsigned off;
  unsigned bit;
  const char* name;
};
constexpr Unmodelled kUnmodelled[] = {
    {0x0C, 0, "SBK, send break"},         {0x0C, 1, "RWU, receiver mute mode"},
    {0x10, 11, "CLKEN, synchronous mode"}, {0x10, 14, "LINEN, LIN mode"},
    {0x14, 1, "IREN, IrDA mode"},          {0x14, 3, "HDSEL, half-duplex mode"},
    {0x14, 5, "SCEN, smartcard mode"},     {0x14, 6, "DMAR, DMA receive"},
    {0x14, 7, "DMAT, DMA transmit"},       {0x14, 8, "RTSE, RTS flow control"},
    {0x14, 9, "CTSE, CTS flow control"},
};
const char* reg_name(unsigned off) {
  static const char* const names[8] = {"SR", "DR", "BRR", "CR1", "CR2", "CR3", "GTPR", "?"};
  return names[(off / 4) & 7];
}

}  // namespace

void Usart::reset() {
  std::memset(r_, 0, sizeof(r_));
  r_[0] = USART_SR_TC | USART_SR_TXE;
  tdr_full_ = false;
  shifting_ = false;
  seq_ = 0;
  sr_seen_ = 0;
  timed_ = true;
  overrun_ = false;
  idle_armed_ = false;
  last_rx_ = 0;
  rx_due_.clear();
  bad_bytes_ = 0;
  first_bad_.clear();
  rx_bytes_ = 0;
  bad_rx_ = 0;
  first_bad_rx_.clear();
  console_.clear();
  listener_ = nullptr;
}

uint32_t Usart::read(unsigned off) {
  if (off == 0x00) {
    sr_seen_ = r_[0];
    return r_[0];
  }
  if (off == 0x04) {
    const uint32_t d = r_[1] & 0x1FFu;
    // Reading DR clears RXNE, and ORE and IDLE when SR showed them just before.
    r_[0] &= ~(USART_SR_RXNE | (sr_seen_ & (kSrOre | kSrIdle)));
    sr_seen_ = 0;
    return d;
  }
  return r_[(off / 4) & 7];
}

void Usart::write(unsigned off, uint32_t v) {
  if (off == 0x00) {
    // Only RXNE and TC can be cleared by software.
    r_[0] &= v | ~(USART_SR_RXNE | USART_SR_TC);
    return;
  }
  if (off == 0x04) {
    const uint8_t b = static_cast<uint8_t>(v);
    console_.push_back(ConsoleByte{board_.now(), b});
    const uint32_t cr1 = r_[3];
    const bool on = (cr1 & USART_CR1_UE) && (cr1 & USART_CR1_TE);
    if (!on || !terminal_reads()) {
      if (bad_bytes_++ == 0) first_bad_ = on ? "at " + frame_format() : "with the transmitter off (UE or TE clear)";
    }
    if (listener_) listener_(b);  // (it may end the run)
    // A read of SR and then this write clear TC.
    if (sr_seen_ & USART_SR_TC) r_[0] &= ~USART_SR_TC;
    sr_seen_ = 0;
    if (!timed_) {
      r_[0] |= USART_SR_TC | USART_SR_TXE;
    } else {
      tdr_full_ = true;
      r_[0] &= ~USART_SR_TXE;
      if (!shifting_) shift_out();
    }
    refresh_irq();
    return;
  }
  check_unmodelled(off, v);
  r_[(off / 4) & 7] = v;
  if (off == 0x0C) refresh_irq();  // CR1: an enable may have been set
}

void Usart::check_unmodelled(unsigned off, uint32_t v) {
  for (const Unmodelled& u : kUnmodelled) {
    if (u.off == off && ((v >> u.bit) & 1u)) {
      char buf[128];
      std::snprintf(buf, sizeof buf, "USART1 %s bit %u (%s) set: the board does not model it", reg_name(off), u.bit,
                    u.name);
      board_.stop(StopRun::Why::Fault, buf);
    }
  }
}

uint64_t Usart::frame_time() const {
  const uint32_t cr1 = r_[3];
  const uint64_t half_bits = 2 * (1 + ((cr1 & USART_CR1_M) ? 9 : 8)) + kStopHalfBits[(r_[4] >> 12) & 3u];
  uint64_t clocks = (r_[2] & 0xFFFFu) == 0 ? kUnsetBrr : bit_clocks();
  if (clocks == 0) clocks = 1;
  const unsigned __int128 num = static_cast<unsigned __int128>(half_bits) * clocks * kHclkHz;
  const uint64_t den = 2 * board_.pclk2_hz();
  return static_cast<uint64_t>((num + den - 1) / den);
}

uint64_t Usart::bit_clocks() const {
  const uint32_t brr = r_[2] & 0xFFFFu;
  return (r_[3] & kCr1Over8) ? (brr >> 4) * 8u + (brr & 7u) : brr;
}

bool Usart::terminal_reads() const {
  const uint32_t cr1 = r_[3];
  if ((cr1 & (USART_CR1_M | USART_CR1_PCE)) != 0 || ((r_[4] >> 12) & 3u) != 0) return false;
  const uint64_t clocks = bit_clocks();
  if (clocks == 0) return false;
  // Within 3%: |pclk2 / clocks - 115200| <= 0.03 * 115200, in integers.
  const uint64_t f = board_.pclk2_hz() * 100, lo = uint64_t(kTerminalBaud) * 97 * clocks,
                 hi = uint64_t(kTerminalBaud) * 103 * clocks;
  return f >= lo && f <= hi;
}

std::string Usart::frame_format() const {
  const uint32_t cr1 = r_[3];
  const uint32_t brr = r_[2] & 0xFFFFu;
  const uint64_t clocks = bit_clocks();
  const unsigned data = ((cr1 & USART_CR1_M) ? 9u : 8u) - ((cr1 & USART_CR1_PCE) ? 1u : 0u);
  const char parity = (cr1 & USART_CR1_PCE) ? ((cr1 & kCr1Ps) ? 'O' : 'E') : 'N';
  char buf[96];
  const std::string shape = std::to_string(data) + parity + kStopName[(r_[4] >> 12) & 3u];
  if (clocks == 0) {
    std::snprintf(buf, sizeof buf, "BRR 0x%X (no baud rate) %s", brr, shape.c_str());
  } else {
    std::snprintf(buf, sizeof buf, "%llu baud %s",
                  static_cast<unsigned long long>((board_.pclk2_hz() + clocks / 2) / clocks), shape.c_str());
  }
  return buf;
}

std::string Usart::frame_problem() const {
  std::string s;
  if (bad_bytes_ != 0) {
    s = std::to_string(bad_bytes_) + " of " + std::to_string(console_.size()) +
        " bytes sent in a frame the console's terminal (115200 baud 8N1, within 3%) cannot read, the first " +
        first_bad_;
  }
  if (bad_rx_ != 0) {
    s += (s.empty() ? "" : "; ") + std::to_string(bad_rx_) + " of " + std::to_string(rx_bytes_) +
         " bytes from the console's terminal (115200 baud 8N1) received in another frame, which cannot read them, "
         "the first at " + first_bad_rx_;
  }
  return s;
}

void Usart::shift_out() {
  tdr_full_ = false;
  r_[0] |= USART_SR_TXE;
  shifting_ = true;
  const uint64_t seq = ++seq_;
  board_.schedule(board_.now() + frame_time(), [this, seq] { frame_sent(seq); });
}

void Usart::frame_sent(uint64_t seq) {
  if (seq != seq_ || !shifting_) return;
  shifting_ = false;
  if (tdr_full_) {
    shift_out();
  } else {
    r_[0] |= USART_SR_TC;
  }
  refresh_irq();
}

void Usart::refresh_irq() {
  if (irq_asserted()) board_.request_interrupt();
}

void Usart::receive(uint8_t byte, uint64_t at) {
  rx_due_.insert(at);
  board_.schedule(at, [this, byte, at] {
    if (auto it = rx_due_.find(at); it != rx_due_.end()) rx_due_.erase(it);
    // The terminal sends 115200 8N1: a receiver set to another frame reads
    // no such byte on the chip. The byte still comes whole here, and the
    // run's summary names the frame.
    const bool receiver_on = (r_[3] & USART_CR1_UE) && (r_[3] & USART_CR1_RE);
    if (receiver_on) {
      ++rx_bytes_;
      if (!terminal_reads() && bad_rx_++ == 0) first_bad_rx_ = frame_format();
    }
    if (r_[0] & USART_SR_RXNE) {
      overrun_ = true;  // the previous byte was not read in time: this one is lost
      r_[0] |= kSrOre;
    } else {
      if (!receiver_on) return;
      r_[1] = byte;
      r_[0] |= USART_SR_RXNE;
    }
    // The line goes idle one frame after this byte unless another starts
    // (its start bit a frame before it arrives) by then. Only the last byte
    // received sets IDLE: one that arrived since (bytes sent closer than
    // this receiver's frame) has its own check.
    idle_armed_ = true;
    last_rx_ = at;
    const uint64_t frame = frame_time();
    const uint64_t idle_at = at + frame;
    board_.schedule(idle_at, [this, at, idle_at, frame] {
      if (!idle_armed_ || last_rx_ != at) return;
      if (!rx_due_.empty() && *rx_due_.begin() < idle_at + frame) return;
      idle_armed_ = false;
      r_[0] |= kSrIdle;
      refresh_irq();
    });
    refresh_irq();
  });
}

bool Usart::irq_asserted() const {
  const uint32_t sr = r_[0], cr1 = r_[3];
  return ((cr1 & kCr1TxeIe) && (sr & USART_SR_TXE)) || ((cr1 & USART_CR1_TCIE) && (sr & USART_SR_TC)) ||
         ((cr1 & USART_CR1_RXNEIE) && (sr & (USART_SR_RXNE | kSrOre))) ||
         ((cr1 & kCr1IdleIe) && (sr & kSrIdle)) || ((cr1 & kCr1PeIe) && (sr & kSrPe));
}

std::string Usart::console_text() const {
  std::string s;
  s.reserve(console_.size());
  for (const ConsoleByte& b : console_) s.push_back(static_cast<char>(b.byte));
  return s;
}

}  // namespace vb
