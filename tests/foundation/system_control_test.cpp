// The core's system control space as the firmware reaches it through the
// board's address decoding: NVIC, SCB, FPU context registers, and the units
// of the private peripheral bus the board does not model.
#include <cstdio>

#include "board_fixture.h"
#include "stm32f4xx.h"

namespace {

// Drives the core's registers with plain loads and stores at their real addresses and checks what
// the board keeps, pends, activates or refuses. The tests play the processor themselves: they call
// enter_interrupt and exit_interrupt where a core would take and leave a handler, while a fake CPU
// counts the requests it hears. The enable, pending and active banks hold one bit a line, 32 lines
// a word; the priority bank at kIpr holds one byte a line, so a line's priority sits at kIpr plus
// its number.
constexpr uintptr_t kIser = 0xE000E100u, kIcer = 0xE000E180u, kIspr = 0xE000E200u, kIcpr = 0xE000E280u,
                    kIabr = 0xE000E300u, kIpr = 0xE000E400u, kIcsr = 0xE000ED04u, kAircr = 0xE000ED0Cu,
                    kStir = 0xE000EF00u;

// Takes no interrupt itself: counts the requests and reports a BASEPRI.
struct FakeCpu : vb::CpuBackend {
  int requests = 0;
  // Stands above every 8-bit priority, so 256 holds nothing back. A test lowers it to 0x40 to hold
  // back priorities of 0x40 and up, or to -1 to hold back every line.
  int mask = 256;
  void interrupt_request() override { ++requests; }
  int masking_priority() const override { return mask; }
};

class SystemControlTest : public BoardTest {
 protected:
  FakeCpu cpu;
  void SetUp() override {
    BoardTest::SetUp();
    // The priority test attaches the CPU again after its own board.reset().
    board.set_cpu(&cpu);
  }
  uint32_t rd(uintptr_t a, int width = 32) { return board.read(a, width); }
  void wr(uintptr_t a, uint32_t v, int width = 32) { board.write(a, v, width); }
  static uint32_t bit(int irq) { return 1u << (irq & 31); }
  static uintptr_t word_of(uintptr_t bank, int irq) { return bank + 4u * static_cast<unsigned>(irq >> 5); }
  // A single-bit store is enough, with no read first: zeros written to a set or clear register
  // change nothing, so lines enabled earlier stay enabled.
  void enable(int irq) { wr(word_of(kIser, irq), bit(irq)); }
  void pend(int irq) { wr(word_of(kIspr, irq), bit(irq)); }
  bool pending(int irq) { return (rd(word_of(kIspr, irq)) & bit(irq)) != 0; }
  // USART1 receiving with its receive interrupt requested, and one byte in.
  void usart_byte_in() {
    // The receiver must be on before the byte arrives. The byte is due 10 cycles ahead and the
    // clock then moves 20, so RXNE is set when this returns.
    wr(USART1_BASE + 0x0C, USART_CR1_UE | USART_CR1_RE | USART_CR1_RXNEIE);
    board.uart_send_to_firmware(0x41, board.now() + 10);
    board.advance_to(board.now() + 20);
  }
};

// All rows run on one board and their stores stay in force, so a row that checks a reset value
// must come before any row that writes that register.
TEST_F(SystemControlTest, RegistersResetAndKeepOnlyTheirImplementedBits) {
  struct Case {
    const char* name;
    uintptr_t addr;
    bool write;
    uint32_t value;
    // Access width in bits, used for both the store and the load.
    int width;
    uint32_t expect;
  };
  // Expected values follow from the stored ones: 0x12345678 in IPR0 loses the low half of each
  // byte and reads 0x10305070. ICTR counts words of 32 lines less one, so 82 lines need three
  // words and read 2. AIRCR takes a store only with 0x05FA in its top half, and reads back 0xFA05
  // there.
  const Case cases[] = {
      {"CPUID", 0xE000ED00u, false, 0, 32, 0x410FC241u},
      {"ICTR: 82 lines", 0xE000E004u, false, 0, 32, 2u},
      {"CCR at reset: STKALIGN", 0xE000ED14u, false, 0, 32, 0x200u},
      {"CCR takes BFHFNMIGN", 0xE000ED14u, true, 0x300u, 32, 0x300u},
      {"CPACR at reset", 0xE000ED88u, false, 0, 32, 0u},
      {"CPACR keeps CP10 and CP11", 0xE000ED88u, true, 0xFFFFFFFFu, 32, 0x00F00000u},
      {"FPCCR at reset", 0xE000EF34u, false, 0, 32, 0xC0000000u},
      {"FPCAR drops bits 2:0", 0xE000EF38u, true, 0x2001FFFFu, 32, 0x2001FFF8u},
      {"FPDSCR keeps AHP DN FZ RMode", 0xE000EF3Cu, true, 0xFFFFFFFFu, 32, 0x07C00000u},
      {"MVFR0", 0xE000EF40u, false, 0, 32, 0x10110021u},
      {"VTOR keeps TBLOFF", 0xE000ED08u, true, 0xFFFFFFFFu, 32, 0x3FFFFF80u},
      {"AIRCR without the key", kAircr, true, 0x00000500u, 32, 0xFA050000u},
      {"AIRCR with the key", kAircr, true, 0x05FA0300u, 32, 0xFA050300u},
      {"IPR0 keeps bits 7:4 of each byte", kIpr, true, 0x12345678u, 32, 0x10305070u},
      {"IPR byte of line 37", kIpr + 37, true, 0xABu, 8, 0xA0u},
      {"IPR20: lines 82 and 83 do not exist", kIpr + 80, true, 0xFFFFFFFFu, 32, 0x0000F0F0u},
      {"IPR21", kIpr + 84, true, 0xFFFFFFFFu, 32, 0u},
      {"ISER2: lines 64-81", kIser + 8, true, 0xFFFFFFFFu, 32, 0x0003FFFFu},
      {"ISER3", kIser + 12, true, 0xFFFFFFFFu, 32, 0u},
      {"SHPR1: MemManage, BusFault, UsageFault", 0xE000ED18u, true, 0xFFFFFFFFu, 32, 0x00F0F0F0u},
      {"SHPR2: SVCall", 0xE000ED1Cu, true, 0xFFFFFFFFu, 32, 0xF0000000u},
      {"SHPR3: DebugMonitor, PendSV, SysTick", 0xE000ED20u, true, 0xFFFFFFFFu, 32, 0xF0F000F0u},
      {"SHCSR fault enables", 0xE000ED24u, true, 0x00070000u, 32, 0x00070000u},
      {"CFSR: no fault recorded", 0xE000ED28u, true, 0xFFFFFFFFu, 32, 0u},
      {"ICSR in thread mode, nothing pending", kIcsr, false, 0, 32, 0u},
  };
  for (const Case& c : cases) {
    if (c.write) wr(c.addr, c.value, c.width);
    EXPECT_EQ(rd(c.addr, c.width), c.expect) << c.name;
  }
  // A byte store of a priority leaves its neighbours alone.
  wr(kIpr + 36, 0xF0F0F0F0u);
  wr(kIpr + 37, 0x50u, 8);
  EXPECT_EQ(rd(kIpr + 36), 0xF0F050F0u);
  EXPECT_EQ(board.nvic_priority(37), 0x50);
}

TEST_F(SystemControlTest, IserAndIcerBothReadTheEnableBits) {
  enable(37);
  enable(3);
  EXPECT_EQ(rd(kIser), bit(3));
  EXPECT_EQ(rd(kIcer + 4), bit(37));
  EXPECT_EQ(rd(kIcer), rd(kIser));
  wr(kIcer + 4, bit(37));
  EXPECT_EQ(rd(kIser + 4), 0u);
  EXPECT_FALSE(board.nvic_enabled(37));
  EXPECT_TRUE(board.nvic_enabled(3));
}

TEST_F(SystemControlTest, SoftwarePendsAndClearsLinesAndTheCpuHearsOfIt) {
  pend(3);
  // The CPU is told of a pend even while the line is disabled; the clear through ICPR further down
  // adds no request, so the count goes 1, 2, 3.
  EXPECT_EQ(cpu.requests, 1);
  EXPECT_EQ(rd(kIspr), bit(3));
  EXPECT_EQ(rd(kIcpr), bit(3));  // ICPR reads the pending bits too
  EXPECT_EQ(board.pending_interrupt(), -1) << "pending but not enabled";
  enable(3);
  EXPECT_EQ(cpu.requests, 2);
  EXPECT_EQ(board.pending_interrupt(), 3);
  wr(kIcpr, bit(3));
  EXPECT_EQ(rd(kIspr), 0u);
  EXPECT_EQ(board.pending_interrupt(), -1);

  wr(kStir, 70);
  EXPECT_EQ(rd(kIspr + 8), bit(70));
  EXPECT_EQ(cpu.requests, 3);
  wr(kStir, 82);  // no such line
  wr(kIspr + 8, 0xFFFFFFFFu);
  EXPECT_EQ(rd(kIspr + 8), 0x0003FFFFu);
  EXPECT_EQ(rd(kIspr + 12), 0u);
}

TEST_F(SystemControlTest, UsartRequestLatchesItsLineAndIcprClearsItOnlyOnceDeasserted) {
  usart_byte_in();
  ASSERT_TRUE(board.usart_reg(0x00) & USART_SR_RXNE);
  EXPECT_TRUE(pending(USART1_IRQn));
  EXPECT_GT(cpu.requests, 0);
  wr(word_of(kIcpr, USART1_IRQn), bit(USART1_IRQn));
  EXPECT_TRUE(pending(USART1_IRQn)) << "the request is still asserted";
  rd(USART1_BASE + 0x04);  // reading DR drops RXNE, and the request with it
  EXPECT_TRUE(pending(USART1_IRQn)) << "the NVIC keeps what it latched";
  wr(word_of(kIcpr, USART1_IRQn), bit(USART1_IRQn));
  EXPECT_FALSE(pending(USART1_IRQn));

  // Taking the line clears it; a request still asserted when the handler
  // returns pends it again, one gone by then does not.
  enable(USART1_IRQn);
  usart_byte_in();
  ASSERT_EQ(board.pending_interrupt(), USART1_IRQn);
  board.enter_interrupt(USART1_IRQn);
  EXPECT_FALSE(pending(USART1_IRQn));
  EXPECT_EQ(board.pending_interrupt(), -1);
  // DR has not been read since the second byte came in, so RXNE still asserts the request as the
  // handler ends.
  board.exit_interrupt();
  EXPECT_TRUE(pending(USART1_IRQn));
  // Nor does a request the handler still sees asserted (here on a store to
  // CR1) and then ends.
  board.enter_interrupt(USART1_IRQn);
  wr(USART1_BASE + 0x0C, USART_CR1_UE | USART_CR1_RE | USART_CR1_RXNEIE);
  rd(USART1_BASE + 0x04);
  board.exit_interrupt();
  EXPECT_FALSE(pending(USART1_IRQn));
}

TEST_F(SystemControlTest, ActiveBitsAndIcsrFollowNestedHandlers) {
  wr(kIpr + 36, 0x00F00000u);  // line 38: 0xF0
  wr(kIpr + 4, 0x00000040u);   // line 4: 0x40
  wr(kIpr + 8, 0x00000020u);   // line 8: 0x20
  for (int irq : {4, 8, 38}) {
    enable(irq);
    pend(irq);
  }
  EXPECT_EQ(rd(kIcsr), (16u + 8) << 12 | 1u << 22) << "VECTPENDING is the best line, ISRPENDING set";

  board.enter_interrupt(38);
  EXPECT_EQ(rd(kIabr + 4), bit(38));
  EXPECT_EQ(rd(kIcsr) & 0x1FFu, 16u + 38);
  EXPECT_TRUE(rd(kIcsr) & (1u << 11)) << "RETTOBASE: one handler active";
  board.enter_interrupt(8);
  EXPECT_EQ(rd(kIabr), bit(8));
  EXPECT_EQ(rd(kIabr + 4), bit(38));
  const uint32_t icsr = rd(kIcsr);
  EXPECT_EQ(icsr & 0x1FFu, 16u + 8);
  EXPECT_FALSE(icsr & (1u << 11)) << "RETTOBASE: a handler under this one";
  EXPECT_EQ((icsr >> 12) & 0x1FFu, 16u + 4);

  // BASEPRI 0x40 holds back line 4 (0x40), not a line at 0x20.
  cpu.mask = 0x40;
  EXPECT_EQ((rd(kIcsr) >> 12) & 0x1FFu, 0u);
  pend(9);
  enable(9);
  wr(kIpr + 8, 0x00002020u);
  EXPECT_EQ((rd(kIcsr) >> 12) & 0x1FFu, 16u + 9);
  cpu.mask = -1;  // FAULTMASK
  EXPECT_EQ((rd(kIcsr) >> 12) & 0x1FFu, 0u);
  EXPECT_TRUE(rd(kIcsr) & (1u << 22)) << "ISRPENDING ignores the masks";

  board.exit_interrupt();
  EXPECT_EQ(rd(kIcsr) & 0x1FFu, 16u + 38);
  EXPECT_EQ(rd(kIabr), 0u);
  board.exit_interrupt();
  EXPECT_EQ(rd(kIcsr) & 0x1FFu, 0u);
  EXPECT_EQ(rd(kIabr + 4), 0u);
}

TEST_F(SystemControlTest, PendingInterruptTakesGroupThenSubpriorityThenNumber) {
  struct Case {
    const char* name;
    uint32_t prigroup;
    uint8_t prio3, prio10, prio40, prio81;
    bool enable3;
    int expect;
  };
  const Case cases[] = {
      {"equal priorities: lowest number", 0, 0x00, 0x00, 0x00, 0x00, true, 3},
      {"lower priority value first", 0, 0x80, 0x40, 0x50, 0xF0, true, 10},
      {"group 2:2, same group, better subpriority", 5, 0x70, 0x50, 0x80, 0xF0, true, 10},
      {"group 2:2, group beats subpriority", 5, 0x40, 0x40, 0x80, 0x30, true, 81},
      {"no group bits: subpriority then number", 7, 0x20, 0x20, 0x20, 0x10, true, 81},
      {"a disabled line is never taken", 0, 0x00, 0x80, 0x80, 0x80, false, 10},
  };
  for (const Case& c : cases) {
    // Pending and enable bits of the row before would compete with this one's.
    board.reset();
    board.set_cpu(&cpu);
    wr(kAircr, 0x05FA0000u | c.prigroup << 8);
    wr(kIpr + 3, c.prio3, 8);
    wr(kIpr + 10, c.prio10, 8);
    wr(kIpr + 40, c.prio40, 8);
    wr(kIpr + 81, c.prio81, 8);
    for (int irq : {3, 10, 40, 81}) {
      pend(irq);
      if (irq != 3 || c.enable3) enable(irq);
    }
    EXPECT_EQ(board.pending_interrupt(), c.expect) << c.name;
  }
}

TEST_F(SystemControlTest, CpuBackEndReadsAndSetsRegistersWithoutTakingTime) {
  const uint64_t t0 = board.now();
  // Offsets count from 0xE000E000, so 0xD14 is the CCR at 0xE000ED14.
  EXPECT_EQ(board.scs_read(0xD14), 0x200u);
  EXPECT_EQ(board.scs_read(0xF34), 0xC0000000u);
  board.scs_set(0xF38, 0x2001FF64u);
  board.scs_set(0xD88, 0x00F00000u);
  EXPECT_EQ(board.scs_read(0xF38), 0x2001FF60u);
  // Compared before the first rd or wr of this test, so the span covers back-end calls only.
  EXPECT_EQ(board.now(), t0);
  // Both paths share one set of registers: a value set by the back end shows in a load, and the
  // VTOR store that follows shows in scs_read.
  EXPECT_EQ(rd(0xE000ED88u), 0x00F00000u);
  wr(0xE000ED08u, 0x20000200u);
  EXPECT_EQ(board.scs_read(0xD08), 0x20000200u);
  EXPECT_EQ(board.scb_reg(0x08), 0x20000200u);
}

TEST_F(SystemControlTest, WhatIsNotModelledStopsTheRunNamingIt) {
  struct Case {
    uintptr_t addr;
    bool store;
    uint32_t value;
    // Both strings must appear in the stop reason: the unit or register, and the address, bit or
    // access rule concerned.
    const char* names[2];
  };
  // Some stores differ from an accepted value by one bit: 0x210 in CCR is the reset value 0x200
  // plus DIV_0_TRP, and 0x40000000 in FPCCR is the reset value 0xC0000000 without ASPEN.
  const Case cases[] = {
      {0xE000EDFCu, false, 0, {"DEMCR", "0xE000EDFC"}},
      {0xE0001004u, false, 0, {"DWT", "0xE0001004"}},
      {0xE0000000u, true, 0x41, {"ITM", "0xE0000000"}},
      {0xE0042000u, false, 0, {"DBGMCU", "0xE0042000"}},
      {0xE000ED94u, true, 1, {"MPU_CTRL", "0xE000ED94"}},
      {0xE000E020u, false, 0, {"reserved", "0xE000E020"}},
      {0xE000ED10u, true, 2, {"SCR", "SLEEPONEXIT"}},
      {0xE000ED14u, true, 0x210, {"CCR", "DIV_0_TRP"}},
      {kIcsr, true, 1u << 28, {"ICSR", "PENDSVSET"}},
      {kIcsr, true, 1u << 26, {"ICSR", "PENDSTSET"}},
      {kAircr, true, 0x05FA0004u, {"AIRCR", "SYSRESETREQ"}},
      {0xE000ED00u, true, 0, {"CPUID", "read-only"}},
      {kStir, false, 0, {"STIR", "write-only"}},
      {0xE000ED24u, true, 1u << 15, {"SHCSR", "0xE000ED24"}},
      {0xE000EF34u, true, 0x40000000u, {"FPCCR", "ASPEN"}},
  };
  for (const Case& c : cases) {
    vb::StopRun s;
    char what[48];
    std::snprintf(what, sizeof what, "%s 0x%08lX", c.store ? "store to" : "load from", static_cast<unsigned long>(c.addr));
    // The cast gives both arms of the conditional the type void, as wr returns nothing.
    ASSERT_TRUE(runs_to_stop([&] { c.store ? wr(c.addr, c.value) : (void)rd(c.addr); }, &s)) << what;
    EXPECT_EQ(s.why, vb::StopRun::Why::Fault) << what;
    for (const char* n : c.names) EXPECT_NE(s.reason.find(n), std::string::npos) << what << ": " << s.reason;
  }
  // Stores the chip takes quietly: clear bits with nothing pending, and a
  // CCR or AIRCR store that keeps what it holds.
  wr(kIcsr, 1u << 27 | 1u << 25);
  wr(0xE000ED14u, 0x200u);
  EXPECT_EQ(rd(0xE000ED14u), 0x200u);
}

}  // namespace
