/*
 * Replays the input through the board's USART model and, after each byte, compares the firmware's
 * receive state and buffer with a small reference model given the same byte. The first difference
 * prints the byte's index and aborts, so a normal return means that the whole input agreed.
 */
#include "usart_fuzz_entry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "misc.h"
#include "usart.h"
#include "vboard/board.h"

namespace usart_fuzz {

namespace {

[[noreturn]] void fail(const char* what, size_t at) {
  std::fprintf(stderr, "usart_fuzz: %s (after byte %zu)\n", what, at);
  std::abort();
}

// The receiver as the interface describes it.
struct Expected {
  // Bit 15 marks a complete line, bit 14 a CR waiting for its LF, and the low 14 bits count the
  // stored bytes.
  uint16_t sta = 0;
  uint8_t buf[USART_REC_LEN] = {};

  void take(uint8_t b) {
    if (sta & 0x8000) return;
    if (sta & 0x4000) {
      // The byte after a CR is never stored: LF completes the line, anything else is dropped along
      // with the line.
      sta = b == 0x0A ? static_cast<uint16_t>(sta | 0x8000) : 0;
      return;
    }
    if (b == 0x0D) {
      sta |= 0x4000;
      return;
    }
    buf[sta & 0x3FFF] = b;
    ++sta;
    // The byte that fills the buffer is still stored before the count returns to 0, and the old
    // contents stay in place.
    if (sta > USART_REC_LEN - 1) sta = 0;
  }
};

}  // namespace

void run_one(const uint8_t* data, size_t size) {
  if (size == 0) return;
  vb::Board& board = vb::Board::get();
  board.reset();
  board.set_time_limit(vb::ms_to_cycles(600000));
  // The receiver's statics from their start values, as after a reset of the chip.
  USART_RX_STA = 0;
  std::memset(USART_RX_BUF, 0, sizeof USART_RX_BUF);
  NVIC_PriorityGroupConfig(NVIC_PriorityGroup_2);
  uart_init(115200);

  const uint64_t char_time = vb::us_to_cycles(1e6 * 10 / 115200.0);
  // A first byte of 10 adds ten tenths, so bytes are two character times apart.
  const uint64_t gap = char_time + char_time * (data[0] & 63) / 10;
  Expected want;
  uint8_t complete_buf[USART_REC_LEN];
  bool complete = false;
  uint64_t t = board.now();
  for (size_t i = 1; i < size; ++i) {
    t += gap;
    board.uart_send_to_firmware(data[i], t);
    board.advance_to(t + 1);  // the byte is in and its interrupt taken
    want.take(data[i]);
    const uint16_t sta = USART_RX_STA;
    if ((sta & 0x3FFF) >= USART_REC_LEN) fail("stored count past the buffer", i);
    if (sta != want.sta) fail("receiver state differs from the interface", i);
    if (std::memcmp(USART_RX_BUF, want.buf, USART_REC_LEN) != 0) fail("buffer differs from the interface", i);
    if (board.uart_overrun()) fail("byte lost to an overrun at one character time or more apart", i);
    if (complete) {
      if (!(sta & 0x8000) || std::memcmp(complete_buf, USART_RX_BUF, USART_REC_LEN) != 0) {
        fail("a complete line changed", i);
      }
    } else if (sta & 0x8000) {
      complete = true;
      std::memcpy(complete_buf, USART_RX_BUF, USART_REC_LEN);
    }
  }
}

}  // namespace usart_fuzz
