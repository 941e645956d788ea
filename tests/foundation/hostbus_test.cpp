#include "board_fixture.h"
#include "hostbus.h"
#include "usart.h"
#include "vboard/standin.h"

class HostBusTest : public BoardTest {
 protected:
  vb::RegisterStandIn ctl;
  void SetUp() override {
    BoardTest::SetUp();
    board.attach_bus(&ctl);
    board.set_uart_timed(false);
  }
};

TEST_F(HostBusTest, ParallelInitProgramsBankPinsAndTimings) {
  Parallel_Init();
  EXPECT_EQ(board.rcc_ahb1enr() & 0x7A, 0x7Au);
  EXPECT_EQ(board.rcc_ahb3enr() & 1, 1u);
  // Bank 1 region 4: SRAM, 16 bits, writes on, extended mode, enabled.
  EXPECT_EQ(board.fsmc_reg(0x18), 0x5011u);
  EXPECT_EQ(board.fsmc_reg(0x1C) & 0x3000FFFFu, 0x00003C0Fu);  // read: ADDSET 15, DATAST 60
  EXPECT_EQ(board.fsmc_reg(0x11C) & 0x3000FFFFu, 0x00000203u);  // write: ADDSET 3, DATAST 2
  struct Pins {
    vb::Port port;
    uint16_t mask;
  };
  for (const Pins& p : {Pins{vb::Port::D, 0xC733}, Pins{vb::Port::E, 0xFF80}, Pins{vb::Port::F, 0x1000},
                        Pins{vb::Port::G, 0x1000}}) {
    for (int pin = 0; pin < 16; ++pin) {
      const bool bus = p.mask & (1u << pin);
      if (!bus) continue;
      EXPECT_EQ(board.mode(p.port, pin), 2) << vb::port_letter(int(p.port)) << pin;
      EXPECT_EQ(board.pull(p.port, pin), 1);
      const uint32_t afr = board.gpio_reg(p.port, pin < 8 ? 0x20 : 0x24);
      EXPECT_EQ((afr >> ((pin & 7) * 4)) & 0xF, 12u) << vb::port_letter(int(p.port)) << pin;
      EXPECT_EQ((board.gpio_reg(p.port, 0x08) >> (pin * 2)) & 3, 3u);  // 100 MHz
    }
  }
  // PG15 is an output at the latch's reset level: the controller is held in reset.
  EXPECT_EQ(board.mode(vb::Port::G, 15), 1);
  EXPECT_EQ(board.level(vb::Port::G, 15), 0);
  // No port-B pin is touched by the bus set-up.
  EXPECT_EQ(board.gpio_reg(vb::Port::B, 0x00), 0x00000280u);
}

TEST_F(HostBusTest, EachEntryPointIsOneSixteenBitCycle) {
  Parallel_Init();
  ctl.reg[0x01] = 0xAB;
  ctl.high_byte = 0x12;
  ctl.status = 0x3C;
  board.record_bus(true);
  LCD_CmdWrite(0x01);
  const u16 word = LCD_DataRead();
  LCD_DataWrite(0xAB);
  LCD_DataWrite_Pixel(0xF800);
  const u8 st = LCD_StatusRead();
  const auto& c = board.bus_cycles();
  ASSERT_EQ(c.size(), 5u);
  EXPECT_EQ(c[0], (vb::BusCycle{0, vb::BusKind::CmdWrite, 0x0001}));
  EXPECT_EQ(c[1], (vb::BusCycle{0, vb::BusKind::DataRead, 0x12AB}));
  EXPECT_EQ(c[2], (vb::BusCycle{0, vb::BusKind::DataWrite, 0x00AB}));
  EXPECT_EQ(c[3], (vb::BusCycle{0, vb::BusKind::DataWrite, 0xF800}));
  EXPECT_EQ(c[4].kind, vb::BusKind::StatusRead);
  EXPECT_EQ(word, 0x12ABu);  // the data read keeps the whole word
  EXPECT_EQ(st, 0x3Cu);      // the status read only the low byte
  // Writes are short, reads long, as the timing records set them.
  // (each cycle is stamped when it ends)
  EXPECT_GT(c[1].time - c[0].time, 70u);
  EXPECT_LT(c[2].time - c[1].time, 10u);
}

TEST_F(HostBusTest, TestFsmcioPrintsStatusThenRegister01) {
  Parallel_Init();
  ctl.status = 0x50;
  ctl.reg[0x01] = 0x91;
  ctl.high_byte = 0x77;  // ignored: only the low byte is printed
  test_FSMCIO();
  EXPECT_EQ(board.console_text(), "Status:0x50\r\nR01h:0x91\r\n");
  ctl.status = 0x04;
  ctl.reg[0x01] = 0x00;
  board.reset();
  board.attach_bus(&ctl);
  test_FSMCIO();
  EXPECT_EQ(board.console_text(), "Status:0x4\r\nR01h:0x0\r\n");
}

TEST_F(HostBusTest, BusyLoopsTakeTheChipsTimeForTheirPassesAndNoBusCycle) {
  board.record_bus(true);
  struct Case {
    void (*delay)(u16);
    u16 units;
    uint64_t passes_per_unit;
  };
  const Case cases[] = {{Delay_us, 0, 12}, {Delay_ms, 0, 12000}, {Delay_us, 10, 12}, {Delay_ms, 1, 12000},
                        {Delay_ms, 300, 12000}};
  for (const Case& c : cases) {
    const uint64_t t0 = board.now();
    c.delay(c.units);
    // 10 instructions a call, 15 a unit and 7 a pass, one HCLK cycle each.
    EXPECT_EQ(board.now() - t0, 10 + c.units * (15 + 7 * c.passes_per_unit)) << c.units;
  }
  EXPECT_TRUE(board.bus_cycles().empty());
}

TEST_F(HostBusTest, EventsDueDuringABusyLoopRunAtTheirOwnTimes) {
  const uint64_t t0 = board.now();
  uint64_t seen = 0;
  board.schedule(t0 + 1000, [&] { seen = board.now(); });
  Delay_ms(1);
  EXPECT_EQ(seen, t0 + 1000);
}

TEST_F(HostBusTest, TheSetUpUnderItsOtherNameProgramsTheSameBank) {
  FSMC_IO_Init();
  EXPECT_EQ(board.fsmc_reg(0x18), 0x5011u);
  EXPECT_EQ(board.fsmc_reg(0x1C) & 0x3000FFFFu, 0x00003C0Fu);
  EXPECT_EQ(board.fsmc_reg(0x11C) & 0x3000FFFFu, 0x00000203u);
  EXPECT_EQ(board.mode(vb::Port::G, 15), 1);
}
