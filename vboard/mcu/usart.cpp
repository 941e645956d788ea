// USART1: console log, timed transmission, scripted receive.
#include "vboard/mcu/usart.h"

#include <cstring>

#include "stm32f4xx.h"
#include "vboard/board.h"

namespace vb {

void Usart::reset() {
  std::memset(r_, 0, sizeof(r_));
  r_[0] = USART_SR_TC | USART_SR_TXE;
  tc_at_ = 0;
  timed_ = true;
  overrun_ = false;
  console_.clear();
  listener_ = nullptr;
}

uint32_t Usart::read(unsigned off) {
  if (off == 0x04) {
    const uint32_t d = r_[1] & 0x1FFu;
    r_[0] &= ~USART_SR_RXNE;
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
    const uint64_t now = board_.now();
    console_.push_back(ConsoleByte{now, b});
    if (listener_) listener_(b);
    if (timed_) {
      // Ten bits at the programmed rate; USART1 runs at APB2 = HCLK / 2.
      const uint32_t brr = r_[2] != 0 ? r_[2] : 729;
      const uint64_t char_time = uint64_t(brr) * 2 * 10;
      r_[0] &= ~(USART_SR_TC | USART_SR_TXE);
      const uint64_t done = now + char_time;
      tc_at_ = done;
      board_.schedule(done, [this, done] {
        if (tc_at_ == done) r_[0] |= USART_SR_TC | USART_SR_TXE;
      });
    }
    return;
  }
  r_[(off / 4) & 7] = v;
  if (off == 0x0C) board_.request_interrupt();  // CR1: RXNEIE may have been set
}

void Usart::receive(uint8_t byte, uint64_t at) {
  board_.schedule(at, [this, byte] {
    if (r_[0] & USART_SR_RXNE) {
      overrun_ = true;     // the previous byte was not read in time: this one is lost
      r_[0] |= 1u << 3;    // ORE
      return;
    }
    if ((r_[3] & USART_CR1_UE) == 0 || (r_[3] & USART_CR1_RE) == 0) return;
    r_[1] = byte;
    r_[0] |= USART_SR_RXNE;
    board_.request_interrupt();
  });
}

bool Usart::irq_asserted() const { return (r_[3] & USART_CR1_RXNEIE) != 0 && (r_[0] & USART_SR_RXNE) != 0; }

std::string Usart::console_text() const {
  std::string s;
  s.reserve(console_.size());
  for (const ConsoleByte& b : console_) s.push_back(static_cast<char>(b.byte));
  return s;
}

}  // namespace vb
