// Feeds one input to the console's line receiver: the firmware's USART1
// set-up (uart_init) and receive interrupt (USART1_IRQHandler) on the board's
// USART model, shared by the libFuzzer target and the corpus test of every
// build.
//
// Input: the first byte sets the gap between bytes on the wire (low six bits:
// 0 to 63 tenths of a character time on top of one character time, so 0 is
// back to back at 115200 baud); every further byte is sent to the firmware by
// vb::Board::uart_send_to_firmware. After each byte has arrived the
// receiver's state is checked against what the interface promises
// (firmware/board/usart.h):
//   - the count of stored bytes (USART_RX_STA bits 13-0) stays inside
//     USART_RX_BUF, and the receiver is exactly where the bytes so far put it:
//     each byte stored until CR, CR LF completes the line, a CR not followed
//     by LF discards it, a line that fills the buffer starts over;
//   - once a line is complete (bit 15), the state and the buffer stay as
//     they were, whatever arrives.
// A violation aborts (a finding).
#pragma once

#include <cstddef>
#include <cstdint>

namespace usart_fuzz {

void run_one(const uint8_t* data, size_t size);

}  // namespace usart_fuzz
