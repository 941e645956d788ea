#include "board_fixture.h"
#include "qx560.h"
#include "vboard/standin.h"

class RegisterAccessTest : public BoardTest {
 protected:
  vb::RegisterStandIn ctl;
  void SetUp() override {
    BoardTest::SetUp();
    board.attach_bus(&ctl);
    board.set_uart_timed(false);
    board.record_bus(true);
  }
};

TEST_F(RegisterAccessTest, RegisterWriteAndReadMakeTwoCycles) {
  LCD_RegisterWrite(0x24, 0x5A);
  ctl.reg[0x30] = 0xAB;
  // The upper half of the bus carries junk here; the result must still be 0xAB.
  ctl.high_byte = 0x12;
  EXPECT_EQ(LCD_RegisterRead(0x30), 0xAB);
  EXPECT_EQ(cycles_text(board.bus_cycles()), (std::vector<std::string>{"C24", "D5A", "C30", "R"}));
}

TEST_F(RegisterAccessTest, ReadModifyWriteKeepsOtherBitsInOneCommandReadWrite) {
  struct Case {
    // The new value is (before & clear) | set, so 0 bits in clear are the ones cleared: 0x91 &
    // 0xE7 is 0x81, and | 0x08 gives 0x89.
    uint8_t before, clear, set, after;
  };
  const Case cases[] = {
      {0x91, cClrb1, 0x00, 0x91},  // bit already clear
      {0x91, cClrb0, 0x00, 0x90},  // 8-bit host bus from 0x91
      {0x91, 0xE7, 0x08, 0x89},    // a 2-bit field (bits 4:3 = 01)
      {0x00, 0xFF, cSetb7, 0x80},
      {0xFF, 0x7F, 0x00, 0x7F},
  };
  for (const Case& c : cases) {
    board.clear_records();
    ctl.reg[0x01] = c.before;
    ctl.high_byte = 0x12;  // the high byte of the read must not leak into the value
    QX560_RegisterModify(0x01, c.clear, c.set);
    const auto& cy = board.bus_cycles();
    // Stops here on a wrong count, since the lines below index three cycles.
    ASSERT_EQ(cy.size(), 3u);
    EXPECT_EQ(cy[0].kind, vb::BusKind::CmdWrite);
    EXPECT_EQ(cy[1].kind, vb::BusKind::DataRead);
    EXPECT_EQ(cy[2].kind, vb::BusKind::DataWrite);
    EXPECT_EQ(cy[2].value, c.after) << std::hex << int(c.before);
  }
}

TEST_F(RegisterAccessTest, MultiByteValuesGoLowestRegisterFirst) {
  // 1024 is 0x0400, so register 0x24 gets 00 and 0x25 gets 04.
  QX560_RegisterWrite16(0x24, 1024);
  QX560_RegisterWrite32(0x20, 0x12345678u);
  QX560_RegisterWriteXY(0x68, 0x0102, 0x0304);
  EXPECT_EQ(cycles_text(board.bus_cycles()),
            (std::vector<std::string>{"C24", "D00", "C25", "D04", "C20", "D78", "C21", "D56", "C22", "D34", "C23",
                                      "D12", "C68", "D02", "C69", "D01", "C6A", "D04", "C6B", "D03"}));
}

TEST_F(RegisterAccessTest, StatusWaitsTestTheirBitAndStopAtTheAwaitedValue) {
  struct Case {
    void (*wait)();
    uint8_t keeps_waiting;  // a status value that does not end the wait
    uint8_t ends;           // one that does
  };
  // Apart from the SDRAM row, the two values are complements, so a wait that tested the wrong bit
  // would be caught.
  const Case cases[] = {
      {Check_Mem_WR_FIFO_not_Full, 0x80, 0x7F},  {Check_Mem_WR_FIFO_Empty, 0xBF, 0x40},
      {Check_Mem_RD_FIFO_not_Full, 0x20, 0xDF},  {Check_Mem_RD_FIFO_not_Empty, 0x10, 0xEF},
      {Check_2D_Busy, 0x08, 0xF7},               {Check_Busy_Draw, 0x08, 0xF7},
      {Check_SDRAM_Ready, 0x00, 0x04},           {Check_Power_is_Normal, 0x02, 0xFD},
      {Check_Power_is_Saving, 0xFD, 0x02},       {Check_NO_Interrupt, 0x01, 0xFE},
      {Check_Interrupt_Occur, 0xFE, 0x01},
  };
  for (const Case& c : cases) {
    board.clear_records();
    // Three waiting answers and then the final one make the four reads expected below.
    ctl.status_seq = {c.keeps_waiting, c.keeps_waiting, c.keeps_waiting};
    ctl.status = c.ends;
    c.wait();
    const auto& cy = board.bus_cycles();
    EXPECT_EQ(cy.size(), 4u);
    for (const auto& x : cy) EXPECT_EQ(x.kind, vb::BusKind::StatusRead);
  }
  // Already at the awaited value: one read.
  board.clear_records();
  ctl.status = 0x04;
  Check_SDRAM_Ready();
  EXPECT_EQ(board.bus_cycles().size(), 1u);
}

TEST_F(RegisterAccessTest, PowerSavingStatusIsBitOne) {
  ctl.status = 0x02;
  EXPECT_EQ(Power_Saving_Status(), 1);
  ctl.status = 0xFD;
  EXPECT_EQ(Power_Saving_Status(), 0);
  EXPECT_EQ(board.bus_cycles().size(), 2u);
}

TEST_F(RegisterAccessTest, AStuckWaitGivesUpAtItsBoundAndSaysSoOnce) {
  // The wait polls very many times, so cycles are counted but not stored.
  board.record_bus(false);
  ctl.status = 0x08;  // busy for ever
  Check_2D_Busy();
  // Taken before the second wait adds its own polls.
  const uint64_t polls = board.bus_cycle_count();
  EXPECT_EQ(polls, QX560_WAIT_POLL_LIMIT);
  // The bound is at least half a second of bus reads on the board.
  EXPECT_GE(vb::cycles_to_s(board.now()), 0.5);
  // This wait gets stuck on the same bit but adds no second message.
  Check_Busy_Draw();
  EXPECT_EQ(board.console_text(), "Check_2D_Busy: controller status stuck at 0x8, gave up\r\n");
}
