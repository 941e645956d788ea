// The board's clocks, SysTick and USART1 under check images of the target
// build: a free-running SysTick, a program on the internal oscillator, an
// interrupt-driven console. Each runs in both time settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chip_fixture.h"
#include "vboard/chip.h"

namespace {

using chip_test::ChipTest;
using chip_test::load;

const char* time_name(vb::CpuTime t) { return t == vb::CpuTime::Matched ? "matched" : "instructions"; }

// Board time of the first console byte at or after `from` that starts
// `text`; UINT64_MAX when none.
uint64_t time_of(const std::vector<vb::ConsoleByte>& log, const std::string& text, size_t from = 0) {
  for (size_t i = from; i + text.size() <= log.size(); ++i) {
    bool match = true;
    for (size_t k = 0; k < text.size() && match; ++k) match = log[i + k].byte == static_cast<uint8_t>(text[k]);
    if (match) return log[i].time;
  }
  return UINT64_MAX;
}
// Board time of the last byte of the first `text` at or after `from`.
uint64_t time_of_end(const std::vector<vb::ConsoleByte>& log, const std::string& text, size_t from = 0) {
  const uint64_t t = time_of(log, text, from);
  if (t == UINT64_MAX) return t;
  for (size_t i = from; i < log.size(); ++i) {
    if (log[i].time == t) return log[i + text.size() - 1].time;
  }
  return UINT64_MAX;
}
double us(uint64_t ticks) { return vb::cycles_to_s(ticks) * 1e6; }

// One frame of 10 bits at 115200 baud from BRR 729 at 84 MHz.
constexpr double kFrameUs = 729.0 * 10 / 84.0;

}  // namespace

// COUNTFLAG sets at every wrap of a counter that is never stopped, and a
// read of CTRL clears it: the polling loop sees every wrap, at the wrap's
// board time. In instruction time the loop really runs (a pass each few
// cycles: many passes a wrap, and a long period ends by the general poll
// rule after 1024 identical reads); in matched time the first read after a
// start jumps to the wrap.
TEST_F(ChipTest, AFreeRunningSysTickIsSeenAtEveryWrap) {
  NEED_IMAGE("check_systick_free");
  const vb::ChipImage img = load("check_systick_free");
  for (vb::CpuTime t : chip_test::kBothTimes) {
    SCOPED_TRACE(time_name(t));
    board.reset();
    board.set_time_limit(vb::ms_to_cycles(1000));
    std::string console;
    stop_when_console_ends(console, "unread wraps: 1 then 0\r\n");
    vb::EmulatedChip* chip = nullptr;
    const vb::StopRun stop = run(img, t, &chip);
    ASSERT_EQ(stop.why, vb::StopRun::Why::Done) << stop.reason << "\n" << console;
    uint32_t short_passes = 0, long_passes = 0;
    ASSERT_TRUE(chip->read_symbol("short_passes", &short_passes, 4));
    ASSERT_TRUE(chip->read_symbol("long_passes", &long_passes, 4));
    EXPECT_EQ(console, "short\r\nend: 20 wraps in " + std::to_string(short_passes) + " passes\r\nlong\r\nend: 10 wraps in " +
                           std::to_string(long_passes) + " passes\r\nunread wraps: 1 then 0\r\n");
    // 20 wraps of 10 us, 10 of 1 ms, each phase framed by a byte on either
    // side (the loop after the first takes a few cycles).
    const auto& log = board.console();
    const size_t long_at = console.find("long\r\n");
    EXPECT_NEAR(us(time_of(log, "end") - time_of_end(log, "short\r\n")), 200.0, 2.0);
    EXPECT_NEAR(us(time_of(log, "end", long_at) - time_of_end(log, "long\r\n")), 10000.0, 5.0);
    // A 10 us period is shorter than a poll of 1024 reads: the loop passes
    // as often as its reads allow (2 cycles each, and in instruction time
    // its instructions), 1680 cycles a wrap; after a start, matched time's
    // first read jumps to the wrap. A 1 ms period ends by the poll rule.
    // In instruction time every wrap takes its reads, the first one too.
    if (t == vb::CpuTime::Instructions) {
      EXPECT_GT(short_passes, 20u * 150u);
      EXPECT_LT(short_passes, 20u * 840u);
      EXPECT_GE(long_passes, 10u * 1024u);
      EXPECT_LT(long_passes, 12u * 1024u);
    } else {
      EXPECT_NEAR(short_passes, 1 + 19 * 840, 40);
      EXPECT_NEAR(long_passes, 1 + 9 * 1025, 10);
    }
  }
}


// A program that stays on the internal 16 MHz oscillator: SysTick counts
// HCLK cycles of 16 MHz (1.6 million are 100 ms), a busy loop made for
// 168 MHz takes 10.5 times as long, the console runs at the baud BRR gives
// against a PCLK2 of 16 MHz, and the firmware's own console set-up, made
// for PCLK2 at 84 MHz, sends at 21948 baud, which the console's terminal
// cannot read.
TEST_F(ChipTest, AProgramOnTheInternalOscillatorGetsItsTimesAndBaudFromIt) {
  NEED_IMAGE("check_hsi_console");
  const vb::ChipImage img = load("check_hsi_console");
  for (vb::CpuTime t : chip_test::kBothTimes) {
    SCOPED_TRACE(time_name(t));
    board.reset();
    board.set_time_limit(vb::ms_to_cycles(2000));
    std::string console;
    stop_when_console_ends(console, "at 84 MHz BRR\r\n");
    const vb::StopRun stop = run(img, t);
    ASSERT_EQ(stop.why, vb::StopRun::Why::Done) << stop.reason << "\n" << console;
    EXPECT_EQ(console, "tick 0\r\ntick 1\r\ntick 2\r\nbusy\r\ndone\r\nat 84 MHz BRR\r\n");
    EXPECT_EQ(board.hclk_hz(), 16000000u);
    const auto& log = board.console();
    for (const char* next : {"tick 1", "tick 2"}) {
      const size_t at = console.find(next);
      EXPECT_NEAR(us(log[at].time - log[at - 1].time), 100000.0, 20.0) << next;
    }
    // 10 + 10 x (15 + 12000 x 7) cycles at 16 MHz.
    const size_t done = console.find("done");
    EXPECT_NEAR(us(log[done].time - log[done - 1].time), 840160.0 / 16.0, 20.0);
    // 10 bits at 16 MHz / 139, then at 16 MHz / 729.
    EXPECT_NEAR(us(log[1].time - log[0].time), 139.0 * 10 / 16.0, 1.0);
    const size_t last = console.size() - 1;
    EXPECT_NEAR(us(log[last].time - log[last - 1].time), 729.0 * 10 / 16.0, 1.0);
    EXPECT_EQ(board.console_frame_problem(),
              "15 of 51 bytes sent in a frame the console's terminal (115200 baud 8N1, within 3%) cannot read, the "
              "first at 21948 baud 8N1");
  }
}

// A transmitter driven by the TXE interrupt keeps DR and the shift register
// both busy: the second byte goes into DR while the first is shifted out,
// and each one after waits for TXE, a frame apart. The TC interrupt comes
// when the last frame has left, two frames after the last byte went into
// DR. The receive side takes RXNE for each byte and IDLE once, after the
// last (the bytes come 90 us apart, closer than an idle frame).
TEST_F(ChipTest, AnInterruptDrivenConsoleGetsTxeTcRxneAndIdleInterrupts) {
  NEED_IMAGE("check_uart_irq");
  const vb::ChipImage img = load("check_uart_irq");
  for (vb::CpuTime t : chip_test::kBothTimes) {
    SCOPED_TRACE(time_name(t));
    board.reset();
    board.set_time_limit(vb::ms_to_cycles(1000));
    std::string console;
    board.set_console_listener([&](uint8_t b) {
      console.push_back(static_cast<char>(b));
      if (console.size() >= 11 && console.compare(console.size() - 11, 11, "receiving\r\n") == 0) {
        for (int i = 0; i < 3; ++i) {
          board.uart_send_to_firmware(static_cast<uint8_t>("abc"[i]),
                                      board.now() + vb::ms_to_cycles(1) + i * vb::us_to_cycles(90));
        }
      }
      if (console.find("idle after") != std::string::npos && console.back() == '\n') {
        board.stop(vb::StopRun::Why::Done, "reported");
      }
    });
    vb::EmulatedChip* chip = nullptr;
    const vb::StopRun stop = run(img, t, &chip);
    ASSERT_EQ(stop.why, vb::StopRun::Why::Done) << stop.reason << "\n" << console;
    const std::string message = "sent by the TXE interrupt\r\n";
    EXPECT_EQ(console, message + "txe 28 tc 1\r\nreceiving\r\nidle after 3 bytes: abc\r\n");
    uint32_t idle = 0;
    ASSERT_TRUE(chip->read_symbol("idle_entries", &idle, 4));
    EXPECT_EQ(idle, 1u);
    const auto& log = board.console();
    EXPECT_LT(us(log[1].time - log[0].time), 2.0);
    for (size_t i = 2; i < message.size(); ++i) EXPECT_NEAR(us(log[i].time - log[i - 1].time), kFrameUs, 0.5) << i;
    EXPECT_NEAR(us(log[message.size()].time - log[message.size() - 1].time), 2 * kFrameUs, 2.0);
    EXPECT_EQ(board.console_frame_problem(), "");
  }
}
