// The board's clocks as RCC sets them, SysTick's count and COUNTFLAG on
// them, and USART1's transmitter, receiver, interrupt request and frame
// check, through the board's address decoding.
#include <string>

#include "board_fixture.h"
#include "stm32f4xx.h"
#include "vboard/board.h"
#include "vboard/busy_loop.h"

namespace {

constexpr uintptr_t kRccCr = 0x40023800u, kRccPllCfgr = 0x40023804u, kRccCfgr = 0x40023808u;
constexpr uintptr_t kStCtrl = 0xE000E010u, kStLoad = 0xE000E014u, kStVal = 0xE000E018u;
constexpr uintptr_t kSr = 0x40011000u, kDr = 0x40011004u, kBrr = 0x40011008u, kCr1 = 0x4001100Cu,
                    kCr2 = 0x40011010u, kCr3 = 0x40011014u;
constexpr uint32_t kCountFlag = 1u << 16;
constexpr uint32_t kUe = 1u << 13, kTe = 1u << 3, kRe = 1u << 2, kTxeIe = 1u << 7, kTcIe = 1u << 6,
                   kRxneIe = 1u << 5, kIdleIe = 1u << 4;
constexpr uint32_t kTxe = 1u << 7, kTc = 1u << 6, kRxne = 1u << 5, kIdle = 1u << 4, kOre = 1u << 3;

// A CPU back-end that starts from the chip's reset, with or without its
// instructions taking board time.
class ResetCpu final : public vb::CpuBackend {
 public:
  explicit ResetCpu(bool instructions) : instructions_(instructions) {}
  void interrupt_request() override {}
  bool counts_instructions() const override { return instructions_; }
  bool starts_at_reset() const override { return true; }

 private:
  bool instructions_;
};

class ClockTest : public BoardTest {
 protected:
  void TearDown() override { board.set_cpu(nullptr); }
  uint32_t rd(uintptr_t a) { return board.read(a, 32); }
  void wr(uintptr_t a, uint32_t v) { board.write(a, v, 32); }
  // The chip as reset leaves it: every clock 16 MHz from the HSI.
  void chip_reset(bool instructions = false) {
    cpu_ = std::make_unique<ResetCpu>(instructions);
    board.set_cpu(cpu_.get());
  }
  std::unique_ptr<ResetCpu> cpu_;
};

struct Clocks {
  uint64_t hclk, pclk1, pclk2;
  bool operator==(const Clocks& o) const { return hclk == o.hclk && pclk1 == o.pclk1 && pclk2 == o.pclk2; }
};
std::ostream& operator<<(std::ostream& os, const Clocks& c) {
  return os << c.hclk << "/" << c.pclk1 << "/" << c.pclk2;
}

}  // namespace

// The PC build starts at main with the start-up code's clocks; a back-end
// that starts from the chip's reset gets the HSI. From there each setting
// of RCC gives its clocks; a switch to a source that is not ready leaves the
// system clock as it was until the source is ready, what drives it cannot be
// switched off, and the PLL keeps what it was switched on with.
TEST_F(ClockTest, TheClocksFollowRcc) {
  auto clocks = [&] { return Clocks{board.hclk_hz(), board.pclk1_hz(), board.pclk2_hz()}; };
  EXPECT_EQ(clocks(), (Clocks{168000000, 42000000, 84000000}));
  EXPECT_EQ(rd(kRccCfgr) & 0xFu, 0xAu);  // SW and SWS: the PLL
  chip_reset();
  EXPECT_EQ(clocks(), (Clocks{16000000, 16000000, 16000000}));
  EXPECT_EQ(rd(kRccCr) & 3u, 3u);  // HSION, HSIRDY

  struct Step {
    const char* what;
    uintptr_t reg;
    uint32_t value;
    Clocks expect;
    uint32_t sws;
  };
  const uint32_t pll_hsi = 16u | (336u << 6) | (0u << 16);           // 16 / 16 * 336 / 2 = 168 MHz
  const uint32_t pll_hse = 8u | (336u << 6) | (1u << 16) | (1u << 22);  // 8 / 8 * 336 / 4 = 84 MHz
  const Step steps[] = {
      {"PLL selected while off: no switch", kRccCfgr, 2u, {16000000, 16000000, 16000000}, 0},
      {"crystal on and selected", kRccCr, 0x83u | (1u << 16), {16000000, 16000000, 16000000}, 0},
      {"", kRccCfgr, 1u, {8000000, 8000000, 8000000}, 1},
      {"AHB /2, APB1 /4, APB2 /2", kRccCfgr, 1u | (8u << 4) | (5u << 10) | (4u << 13), {4000000, 1000000, 2000000}, 1},
      {"the crystal stays on while it drives the clock", kRccCr, 0x83u, {4000000, 1000000, 2000000}, 1},
      {"PLL from the HSI", kRccPllCfgr, pll_hsi, {4000000, 1000000, 2000000}, 1},
      {"", kRccCr, 0x83u | (1u << 16) | (1u << 24), {4000000, 1000000, 2000000}, 1},
      {"PLL selected", kRccCfgr, 2u | (5u << 10) | (4u << 13), {168000000, 42000000, 84000000}, 2},
      {"PLLCFGR written while the PLL runs: no effect", kRccPllCfgr, pll_hse, {168000000, 42000000, 84000000}, 2},
      {"the PLL stays on while it drives the clock", kRccCr, 0x83u, {168000000, 42000000, 84000000}, 2},
      {"back to the HSI, AHB /512", kRccCfgr, 0xF0u, {31250, 31250, 31250}, 0},
      {"PLL off, then on from the crystal", kRccCr, 0x83u | (1u << 16), {31250, 31250, 31250}, 0},
      {"", kRccCr, 0x83u | (1u << 16) | (1u << 24), {31250, 31250, 31250}, 0},
      {"", kRccCfgr, 2u, {84000000, 84000000, 84000000}, 2},
  };
  const Step later[] = {
      {"back to the HSI, crystal and PLL off", kRccCfgr, 0u, {16000000, 16000000, 16000000}, 0},
      {"", kRccCr, 0x83u, {16000000, 16000000, 16000000}, 0},
      {"crystal selected while off: no switch yet", kRccCfgr, 1u, {16000000, 16000000, 16000000}, 0},
      {"the crystal on: the switch asked for happens", kRccCr, 0x83u | (1u << 16), {8000000, 8000000, 8000000}, 1},
  };
  for (const Step& s : steps) {
    wr(s.reg, s.value);
    EXPECT_EQ(clocks(), s.expect) << s.what;
    EXPECT_EQ((rd(kRccCfgr) >> 2) & 3u, s.sws) << s.what;
  }
  EXPECT_EQ(rd(kRccCr) & ((1u << 17) | (1u << 25)), (1u << 17) | (1u << 25));  // HSERDY, PLLRDY
  for (const Step& s : later) {
    wr(s.reg, s.value);
    EXPECT_EQ(clocks(), s.expect) << s.what;
    EXPECT_EQ((rd(kRccCfgr) >> 2) & 3u, s.sws) << s.what;
  }
}

TEST_F(ClockTest, APllTheChipCannotMakeStopsTheRun) {
  chip_reset();
  for (uint32_t cfg : {1u | (336u << 6), 16u | (40u << 6), 16u | (433u << 6)}) {
    board.write(kRccPllCfgr, cfg, 32);
    vb::StopRun stop;
    ASSERT_TRUE(runs_to_stop([&] { wr(kRccCr, 0x83u | (1u << 24)); }, &stop)) << cfg;
    EXPECT_EQ(stop.why, vb::StopRun::Why::Fault);
    EXPECT_NE(stop.reason.find("RCC CR: the PLL switched on with PLLM"), std::string::npos) << stop.reason;
    EXPECT_EQ(rd(kRccCr) & (1u << 24), 0u);
  }
}

// What is charged in HCLK cycles takes board time by HCLK: on the HSI a
// cycle is 10.5 ticks of the 168 MHz time base, and the half ticks add up.
// A host-bus cycle takes its FSMC timing in HCLK cycles.
TEST_F(ClockTest, HclkCyclesTakeBoardTimeByTheClockRccSets) {
  chip_reset();
  uint64_t t0 = board.now();
  for (int i = 0; i < 3; ++i) board.charge(1);
  EXPECT_EQ(board.now() - t0, 31u);  // 31.5
  board.charge(1);
  EXPECT_EQ(board.now() - t0, 42u);
  t0 = board.now();
  board.fsmc_write(0x6C000000u, 0);  // reset timing: 15 + 255 + 2 cycles
  EXPECT_EQ(board.now() - t0, 272u * 21u / 2u);
  // The busy-loop primitive: the loop's cycles at 16 MHz.
  t0 = board.now();
  hw_busy_loop(2, 12);
  EXPECT_EQ(board.now() - t0, vb::busy_loop_cycles(2, 12) * 21u / 2u);
  board.set_cpu(nullptr);
  board.reset();
  t0 = board.now();
  board.fsmc_write(0x6C000000u, 0);
  EXPECT_EQ(board.now() - t0, 272u);
}

// COUNTFLAG sets at each wrap of a free-running counter and a read of CTRL
// clears it: three wraps unread show as one. The PC build's first read
// after a start jumps to the wrap; later ones do not.
TEST_F(ClockTest, SysTickReportsEveryWrapOnceAndAReadClearsIt) {
  wr(kStLoad, 999);
  wr(kStVal, 0);
  const uint64_t start = board.now() + vb::Board::kPeriphCost;  // when the write enables it
  wr(kStCtrl, 5);  // HCLK, enabled
  EXPECT_EQ(rd(kStCtrl), 5u | kCountFlag);  // jumped to the first wrap
  EXPECT_EQ(board.now(), start + 1000);
  EXPECT_EQ(rd(kStCtrl), 5u);  // cleared, and no second jump
  EXPECT_LT(board.now(), start + 1010);
  board.advance_to(start + 1990);
  EXPECT_EQ(rd(kStCtrl), 5u);
  board.advance_to(start + 4500);  // wraps at 2000, 3000, 4000
  EXPECT_EQ(rd(kStCtrl), 5u | kCountFlag);
  EXPECT_EQ(rd(kStCtrl), 5u);
  // VAL counts on through the reloads: 4500 + a few access cycles.
  const uint32_t val = rd(kStVal);
  EXPECT_EQ(val, 1000u - static_cast<uint32_t>((board.now() - start) % 1000));
  // A write of VAL clears the counter and the flag.
  board.advance_to(board.now() + 3000);
  wr(kStVal, 0);
  EXPECT_EQ(board.systick_reg(0) & kCountFlag, 0u);
}

// Where the instructions move the clock, a read of CTRL takes its access
// cost only: a poll sees the wrap after the general poll rule's 1024
// identical reads, at the wrap's board time, or as it comes when it comes
// sooner.
TEST_F(ClockTest, InInstructionTimeACtrlReadJumpsOnlyByThePollRule) {
  chip_reset(true);
  for (uint32_t load : {99u, 99999u}) {
    wr(kStLoad, load);
    wr(kStVal, 0);
    const uint64_t access = vb::Board::kPeriphCost * 21 / 2;  // at 16 MHz
    const uint64_t start = board.now() + access;
    wr(kStCtrl, 5);
    const uint64_t wrap = start + (load + 1) * 21 / 2;
    int reads = 0;
    while ((rd(kStCtrl) & kCountFlag) == 0) ASSERT_LT(++reads, 5000);
    if (load == 99u) {
      EXPECT_EQ(reads, 49);  // 100 cycles: 50 reads of 2 cycles, the last sees the flag
    } else {
      EXPECT_EQ(reads, 1024);
      EXPECT_EQ(board.now(), wrap + access);  // the clock jumped to the wrap, and the read after it
    }
    wr(kStCtrl, 4);
  }
}

// Started with a reload of 0 the counter holds at 0 without COUNTFLAG; a
// reload written afterwards starts the count-down from there.
TEST_F(ClockTest, SysTickStartedBeforeItsReloadCountsOnceTheReloadIsWritten) {
  chip_reset(true);
  wr(kStLoad, 0);
  wr(kStVal, 0);
  wr(kStCtrl, 5);
  board.advance_to(board.now() + 100000);
  EXPECT_EQ(rd(kStCtrl), 5u);
  EXPECT_EQ(rd(kStVal), 0u);
  wr(kStLoad, 999);
  const uint64_t start = board.now();
  board.advance_to(start + 1000 * 21 / 2 + 50);  // 1000 ticks and a few at 16 MHz
  EXPECT_EQ(rd(kStCtrl), 5u | kCountFlag);
  EXPECT_EQ(rd(kStCtrl), 5u);
}

// A clock change while SysTick runs: the ticks so far count at the old rate,
// the rest at the new. CLKSOURCE clear counts HCLK / 8.
TEST_F(ClockTest, SysTickCountsHclkAsItChanges) {
  wr(kStLoad, 99999);
  wr(kStVal, 0);
  const uint64_t start = board.now();
  wr(kStCtrl, 5);
  board.advance_to(start + 50000);          // 50000 ticks at 168 MHz
  const uint64_t change = board.now() + 2;  // the access that switches
  wr(kRccCfgr, 0);                          // the HSI: 16 MHz
  EXPECT_EQ(board.hclk_hz(), 16000000u);
  // 50000 ticks of the 100000 to go, 10.5 board ticks each.
  EXPECT_EQ(rd(kStCtrl), 5u | kCountFlag);
  EXPECT_NEAR(static_cast<double>(board.now()), static_cast<double>(change + 50000 * 21 / 2), 21.0);
  wr(kStCtrl, 0);
  wr(kStLoad, 999);
  wr(kStVal, 0);
  const uint64_t t0 = board.now() + vb::Board::kPeriphCost * 21 / 2;
  wr(kStCtrl, 1);  // HCLK / 8: 2 MHz, 84 board ticks a tick
  EXPECT_EQ(rd(kStCtrl), 1u | kCountFlag);
  EXPECT_EQ(board.now() - t0, 1000u * 84u);
}

// USART1's transmitter: a byte written while the shift register is idle
// goes straight into it (TXE stays set); the next waits in DR (TXE clear)
// until the first has left; TC sets when the last frame has left. TC clears
// by a read of SR and then a write of DR, not by the write alone.
TEST_F(ClockTest, TxeSetsWhenDrMovesOnAndTcWhenTheLastFrameHasLeft) {
  wr(kBrr, 729);
  wr(kCr1, kUe | kTe);
  const uint64_t frame = 729 * 10 * 2;  // PCLK2 84 MHz: 2 board ticks a PCLK2 cycle
  EXPECT_EQ(rd(kSr) & (kTxe | kTc), kTxe | kTc);
  const uint64_t t0 = board.now();
  wr(kDr, 'a');
  EXPECT_EQ(board.usart_reg(0) & (kTxe | kTc), kTxe);
  wr(kDr, 'b');
  EXPECT_EQ(board.usart_reg(0) & (kTxe | kTc), 0u);
  board.advance_to(t0 + frame + 2);
  EXPECT_EQ(board.usart_reg(0) & (kTxe | kTc), kTxe);  // 'b' in the shift register
  board.advance_to(t0 + 2 * frame + 4);
  EXPECT_EQ(board.usart_reg(0) & (kTxe | kTc), kTxe | kTc);
  // Without the read of SR before it, a write leaves TC set.
  wr(kDr, 'c');
  EXPECT_EQ(board.usart_reg(0) & kTc, kTc);
  EXPECT_EQ(board.console_text(), "abc");
}

// The frame a byte goes out in sets its time: start bit, 8 or 9 data bits,
// the stop bits; a bit is BRR PCLK2 cycles (by 8 with OVER8: the mantissa
// times 8 and the fraction's 3 bits). Anything but 8N1 within 3% of 115200
// baud is counted as unreadable on the console's terminal.
TEST_F(ClockTest, TheFrameSetsTheByteTimeAndWhatTheTerminalCanRead) {
  struct Case {
    const char* name;
    uint32_t brr, cr1, cr2;
    double frame_us;
    const char* format;  // "" when the terminal reads it
  };
  const uint32_t on = kUe | kTe;
  const Case cases[] = {
      {"8N1 at 115226", 729, on, 0, 86.79, ""},
      {"9 data bits", 729, on | (1u << 12), 0, 95.46, "115226 baud 9N1"},
      {"even parity", 729, on | (1u << 12) | (1u << 10), 0, 95.46, "115226 baud 8E1"},
      {"odd parity, 7 data bits", 729, on | (1u << 10) | (1u << 9), 0, 86.79, "115226 baud 7O1"},
      {"2 stop bits", 729, on, 2u << 12, 95.46, "115226 baud 8N2"},
      {"half a stop bit", 729, on, 1u << 12, 82.45, "115226 baud 8N0.5"},
      {"OVER8: 84 MHz / (45 x 8 + 5)", (45u << 4) | 5u, on | (1u << 15), 0, 43.45, "230137 baud 8N1"},
      {"OVER8 at 115200", (91u << 4) | 1u, on | (1u << 15), 0, 86.79, ""},
      {"3% fast", 708, on, 0, 84.29, ""},
      {"just over 3% fast", 707, on, 0, 84.17, "118812 baud 8N1"},
      {"3% slow", 751, on, 0, 89.40, ""},
      {"just over 3% slow", 752, on, 0, 89.52, "111702 baud 8N1"},
      {"9600 baud", 8750, on, 0, 1041.67, "9600 baud 8N1"},
  };
  for (const Case& c : cases) {
    board.reset();
    wr(kBrr, c.brr);
    wr(kCr2, c.cr2);
    wr(kCr1, c.cr1);
    (void)rd(kSr);
    const uint64_t t0 = board.now();
    wr(kDr, 'x');
    board.advance_to(t0 + vb::us_to_cycles(c.frame_us) - 40);
    EXPECT_EQ(board.usart_reg(0) & kTc, 0u) << c.name;
    board.advance_to(t0 + vb::us_to_cycles(c.frame_us) + 40);
    EXPECT_EQ(board.usart_reg(0) & kTc, kTc) << c.name;
    const std::string problem = board.console_frame_problem();
    if (*c.format == 0) {
      EXPECT_EQ(problem, "") << c.name;
    } else {
      EXPECT_EQ(problem, std::string("1 of 1 bytes sent in a frame the console's terminal (115200 baud 8N1, within "
                                     "3%) cannot read, the first at ") + c.format)
          << c.name;
    }
  }
  // With the transmitter off, nothing reaches the terminal.
  board.reset();
  wr(kBrr, 729);
  wr(kCr1, kUe);
  wr(kDr, 'x');
  EXPECT_NE(board.console_frame_problem().find("the first with the transmitter off (UE or TE clear)"),
            std::string::npos);
}

// The request line: each flag with its enable. ORE rides on RXNEIE; RXNE
// clears by reading DR, ORE and IDLE by a read of SR and then of DR. IDLE
// sets one frame after a byte when no other starts by then.
TEST_F(ClockTest, TheInterruptRequestFollowsEachFlagWithItsEnable) {
  const uint32_t line = 1u << (USART1_IRQn % 32);
  auto asserted = [&] { return (board.asserted_lines(1) & line) != 0; };
  wr(kBrr, 729);
  wr(kCr1, kUe | kTe | kRe);
  EXPECT_FALSE(asserted());
  const struct {
    uint32_t enable;
    bool expect;  // after reset: TXE and TC set
  } enables[] = {{kTxeIe, true}, {kTcIe, true}, {kRxneIe, false}, {kIdleIe, false}, {1u << 8, false}};
  for (const auto& e : enables) {
    wr(kCr1, kUe | kTe | kRe | e.enable);
    EXPECT_EQ(asserted(), e.expect) << e.enable;
  }
  // A byte in DR with TXEIE: TXE clear, no request until it moves on.
  wr(kCr1, kUe | kTe | kRe | kTxeIe);
  wr(kDr, '1');
  wr(kDr, '2');
  EXPECT_FALSE(asserted());
  board.advance_to(board.now() + 729 * 20 + 10);
  EXPECT_TRUE(asserted());

  // Receive: three bytes 90 us apart, closer than an idle frame.
  wr(kCr1, kUe | kTe | kRe | kRxneIe | kIdleIe);
  const uint64_t t0 = board.now();
  for (int i = 0; i < 3; ++i) board.uart_send_to_firmware('a' + i, t0 + vb::us_to_cycles(100 + 90 * i));
  board.advance_to(t0 + vb::us_to_cycles(101));
  EXPECT_TRUE(asserted());
  EXPECT_EQ(rd(kDr), 'a');
  EXPECT_FALSE(asserted());
  board.advance_to(t0 + vb::us_to_cycles(191 + 86));  // 'b' in, no IDLE before 'c'
  EXPECT_EQ(board.usart_reg(0) & kIdle, 0u);
  EXPECT_EQ(rd(kDr), 'b');
  board.advance_to(t0 + vb::us_to_cycles(280 + 86));
  EXPECT_EQ(board.usart_reg(0) & kIdle, 0u);
  EXPECT_EQ(rd(kDr), 'c');
  EXPECT_FALSE(asserted());
  board.advance_to(t0 + vb::us_to_cycles(280 + 88));
  EXPECT_EQ(board.usart_reg(0) & kIdle, kIdle);
  EXPECT_TRUE(asserted());
  (void)rd(kDr);  // DR alone does not clear IDLE
  EXPECT_TRUE(asserted());
  (void)rd(kSr);
  (void)rd(kDr);
  EXPECT_FALSE(asserted());
  // Two bytes unread: the second is lost and ORE raises the request.
  wr(kCr1, kUe | kTe | kRe);
  const uint64_t t1 = board.now();
  board.uart_send_to_firmware('x', t1 + 100);
  board.uart_send_to_firmware('y', t1 + 20000);
  board.advance_to(t1 + 20001);
  EXPECT_EQ(board.usart_reg(0) & (kRxne | kOre), kRxne | kOre);
  EXPECT_EQ(rd(kDr), 'x');
  EXPECT_EQ(board.usart_reg(0) & (kRxne | kOre), kOre);
  wr(kCr1, kUe | kTe | kRe | kRxneIe);
  EXPECT_TRUE(asserted());
  (void)rd(kSr);
  (void)rd(kDr);
  EXPECT_FALSE(asserted());
}

// The terminal sends 115200 8N1: bytes that reach a receiver set to another
// frame are counted and named like the bytes sent in one; a receiver that
// is off takes none.
TEST_F(ClockTest, BytesReceivedInAnotherFrameThanTheTerminalsAreNamed) {
  const struct {
    const char* name;
    uint32_t brr, cr1;
    const char* problem;  // "" when the receiver reads the terminal's frames
  } cases[] = {
      {"8N1 at 115226", 729, kUe | kRe, ""},
      {"receiver off", 8750, kUe, ""},
      {"9600 baud", 8750, kUe | kRe,
       "2 of 2 bytes from the console's terminal (115200 baud 8N1) received in another frame, which cannot read "
       "them, the first at 9600 baud 8N1"},
      {"even parity", 729, kUe | kRe | (1u << 10),
       "2 of 2 bytes from the console's terminal (115200 baud 8N1) received in another frame, which cannot read "
       "them, the first at 115226 baud 7E1"},
  };
  for (const auto& c : cases) {
    board.reset();
    wr(kBrr, c.brr);
    wr(kCr1, c.cr1);
    const uint64_t t0 = board.now();
    board.uart_send_to_firmware('a', t0 + 100);
    board.uart_send_to_firmware('b', t0 + 100000);
    board.advance_to(t0 + 200000);
    EXPECT_EQ(board.console_frame_problem(), c.problem) << c.name;
  }
  // Both sides named, the bytes sent first.
  board.reset();
  wr(kBrr, 8750);
  wr(kCr1, kUe | kTe | kRe);
  wr(kDr, 'x');
  board.uart_send_to_firmware('a', board.now() + 100);
  board.advance_to(board.now() + 200000);
  EXPECT_EQ(board.console_frame_problem(),
            "1 of 1 bytes sent in a frame the console's terminal (115200 baud 8N1, within 3%) cannot read, the "
            "first at 9600 baud 8N1; 1 of 1 bytes from the console's terminal (115200 baud 8N1) received in "
            "another frame, which cannot read them, the first at 9600 baud 8N1");
}

// Bytes sent back to back at a baud a little above the receiver's (the
// console's 115200 against BRR 730, 115068 baud): each arrives sooner than
// the receiver's frame after the one before. The line is never idle between
// them; IDLE sets once, one receiver frame after the last byte.
TEST_F(ClockTest, IdleSetsOnceAFrameAfterTheLastOfBytesSentBackToBack) {
  wr(kBrr, 730);
  wr(kCr1, kUe | kTe | kRe);
  const uint64_t frame = 14600;  // 10 bits of 730 PCLK2 clocks at 84 MHz, in board ticks
  const uint64_t gap = 14583;    // 10 bits at 115200 baud
  const uint64_t t0 = board.now() + 100;
  for (int i = 0; i < 4; ++i) board.uart_send_to_firmware('a' + i, t0 + gap * i);
  for (int i = 0; i < 4; ++i) {
    board.advance_to(t0 + gap * i + 20);
    EXPECT_EQ(board.usart_reg(0) & kIdle, 0u) << i;
    (void)rd(kSr);
    EXPECT_EQ(rd(kDr), static_cast<uint32_t>('a' + i));
  }
  board.advance_to(t0 + gap * 3 + frame - 1);
  EXPECT_EQ(board.usart_reg(0) & kIdle, 0u);
  board.advance_to(t0 + gap * 3 + frame);
  EXPECT_EQ(board.usart_reg(0) & kIdle, kIdle);
}

// What the board does not model stops the run naming the register and bit.
TEST_F(ClockTest, UsartModesTheBoardDoesNotModelStopTheRun) {
  const struct {
    uintptr_t reg;
    unsigned bit;
    const char* says;
  } cases[] = {
      {kCr1, 0, "USART1 CR1 bit 0 (SBK, send break)"},    {kCr1, 1, "USART1 CR1 bit 1 (RWU, receiver mute mode)"},
      {kCr2, 11, "USART1 CR2 bit 11 (CLKEN"},             {kCr2, 14, "USART1 CR2 bit 14 (LINEN, LIN mode)"},
      {kCr3, 1, "USART1 CR3 bit 1 (IREN"},                {kCr3, 3, "USART1 CR3 bit 3 (HDSEL"},
      {kCr3, 5, "USART1 CR3 bit 5 (SCEN"},                {kCr3, 6, "USART1 CR3 bit 6 (DMAR"},
      {kCr3, 7, "USART1 CR3 bit 7 (DMAT, DMA transmit)"}, {kCr3, 8, "USART1 CR3 bit 8 (RTSE"},
      {kCr3, 9, "USART1 CR3 bit 9 (CTSE"},
  };
  for (const auto& c : cases) {
    vb::StopRun stop;
    ASSERT_TRUE(runs_to_stop([&] { wr(c.reg, 1u << c.bit); }, &stop)) << c.says;
    EXPECT_EQ(stop.why, vb::StopRun::Why::Fault);
    EXPECT_EQ(stop.reason.find(c.says), 0u) << stop.reason;
  }
  // The interrupt enables whose flags never set here are held.
  wr(kCr3, 1u << 0);     // EIE
  wr(kCr2, 1u << 6);     // LBDIE
  wr(kCr3, 1u << 10);    // CTSIE
  EXPECT_EQ(board.usart_reg(0x14), 1u << 10);
}
