// The FT5206-family driver and the touch scan contract, against the
// controller model on the touch bus.
#include <memory>
#include <vector>

#include "ctiic.h"
#include "ft5206.h"
#include "touch_fixture.h"
#include "vboard/ft5206_model.h"

class Ft5206Test : public TouchTest {
 protected:
  std::unique_ptr<vb::Ft5206Model> ctp;
  void SetUp() override {
    TouchTest::SetUp();
    ctp = std::make_unique<vb::Ft5206Model>();
  }
  void start() {
    board.record_pins(true);
    ASSERT_EQ(tp_dev.init(), 0);
    ctp->clear_log();
  }
  // Runs `calls` scans with mode 0 and returns the numbers (from 1) of the
  // calls that read the status register.
  std::vector<int> polling_calls(int calls) {
    std::vector<int> out;
    for (int i = 1; i <= calls; ++i) {
      const int before = ctp->status_reads();
      FT5206_Scan(0);
      if (ctp->status_reads() != before) out.push_back(i);
    }
    return out;
  }
};

TEST_F(Ft5206Test, StartUpResetsConfiguresIdentifiesAndInstallsTheScan) {
  EXPECT_EQ(tp_dev.scan, &TP_Scan) << "the resistive scan until the start-up";
  board.record_pins(true);
  EXPECT_EQ(tp_dev.init(), 0);
  EXPECT_EQ(tp_dev.scan, &FT5206_Scan);
  EXPECT_EQ(tp_dev.adjust, &TP_Adjust);
  EXPECT_EQ(board.console_text(), "CTP ID:3003\r\n");
  // Interrupt line an input with pull-up; reset a push-pull output.
  EXPECT_EQ(board.mode(vb::Port::B, 1), 0);
  EXPECT_EQ(board.pull(vb::Port::B, 1), 1);
  EXPECT_EQ(board.mode(vb::Port::C, 13), 1);
  EXPECT_EQ(board.rcc_ahb1enr() & 0x26u, 0x26u);
  // Reset held low for 20 ms, then 50 ms before the first transaction.
  uint64_t low = 0, high = 0;
  for (const auto& c : board.pin_changes()) {
    if (c.port == 2 && c.pin == 13) (c.level ? high : low) = c.time;
  }
  ASSERT_GT(high, low);
  EXPECT_NEAR(vb::cycles_to_s(high - low), 0.020, 0.0001);
  ASSERT_FALSE(ctp->log().empty());
  EXPECT_NEAR(vb::cycles_to_s(ctp->log().front().time - high), 0.050, 0.0002);
  EXPECT_EQ(ctp->reset_pulses(), 1);
  EXPECT_EQ(ctp->log_text(),
            "S 70+ 00+ 00+ P S 70+ A4+ 00+ P S 70+ 80+ 16+ P S 70+ 88+ 0C+ P S 70+ A1+ S 71+ 30+ 03- P");
  EXPECT_EQ(ctp->reg(0x80), 22);
  EXPECT_EQ(ctp->reg(0x88), 12);
}

TEST_F(Ft5206Test, StartUpWithoutAnIdentifiedControllerStillInstallsTheScan) {
  // Another identity: configured all the same, nothing printed.
  ctp->set_identity(0x30, 0x04);
  EXPECT_EQ(FT5206_Init(), 1);
  EXPECT_EQ(board.console_text(), "");
  EXPECT_EQ(ctp->reg(0x80), 22);
  // Nobody on the bus: the writes go out unanswered, the version reads 0xFF.
  ctp->set_absent(true);
  ctp->clear_log();
  EXPECT_EQ(TP_Init(), 0);
  EXPECT_EQ(tp_dev.scan, &FT5206_Scan);
  EXPECT_EQ(board.console_text(), "");
  EXPECT_EQ(ctp->log_text().substr(0, 19), "S 70- P P P P S 70-");
}

TEST_F(Ft5206Test, RegisterWriteStopsAtTheFirstRefusedDataByte) {
  CT_IIC_Init();
  u8 data[3] = {1, 2, 3};
  EXPECT_EQ(FT5206_WR_Reg(0x90, data, 3), 0);
  EXPECT_EQ(ctp->log_text(), "S 70+ 90+ 01+ 02+ 03+ P");
  ctp->clear_log();
  ctp->set_nack_after(3);  // address, register and one data byte
  EXPECT_EQ(FT5206_WR_Reg(0x90, data, 3), 1);
  // The failed wait stops the bus, and the write ends with a second stop.
  EXPECT_EQ(ctp->log_text(), "S 70+ 90+ 01+ 02- P P");
  // Address and register acknowledges are not looked at.
  ctp->clear_log();
  ctp->set_nack_after(0);
  EXPECT_EQ(FT5206_WR_Reg(0x1FA0, data, 0), 0);
  EXPECT_EQ(ctp->log_text(), "S 70- P P P") << "register number sent as its low byte, unanswered";
}

TEST_F(Ft5206Test, ReportOfThreePointsWritesThemAndLeavesTheOthers) {
  start();
  tp_dev.x[3] = 333;
  tp_dev.y[3] = 334;
  tp_dev.x[4] = 444;
  ctp->set_touches({{0, 100, 200}, {1, 1023, 599}, {2, 0x0ABC, 0x0123}});
  EXPECT_EQ(tp_dev.scan(0), 1);
  EXPECT_EQ(tp_dev.sta, 0xC7);
  EXPECT_EQ(tp_dev.x[0], 100);
  EXPECT_EQ(tp_dev.y[0], 200);
  EXPECT_EQ(tp_dev.x[1], 1023);
  EXPECT_EQ(tp_dev.y[1], 599);
  EXPECT_EQ(tp_dev.x[2], 0x0ABC);
  EXPECT_EQ(tp_dev.y[2], 0x0123);
  EXPECT_EQ(tp_dev.x[3], 333);
  EXPECT_EQ(tp_dev.y[3], 334);
  EXPECT_EQ(tp_dev.x[4], 444);
  // One status read, then four bytes from each point's first register.
  EXPECT_EQ(ctp->log_text(),
            "S 70+ 02+ S 71+ 03- P "
            "S 70+ 03+ S 71+ 80+ C8+ 00+ 64- P "
            "S 70+ 09+ S 71+ 82+ 57+ 13+ FF- P "
            "S 70+ 0F+ S 71+ 81+ 23+ 2A+ BC- P");
  for (int n = 1; n <= 5; ++n) {
    std::vector<vb::Ft5206Model::Touch> t;
    for (int i = 0; i < n; ++i) t.push_back({static_cast<uint8_t>(i), static_cast<uint16_t>(10 + i), 20});
    ctp->set_touches(t);
    EXPECT_EQ(tp_dev.scan(0), 1);
    EXPECT_EQ(tp_dev.sta, 0xC0 | ((1 << n) - 1)) << n;
  }
}

TEST_F(Ft5206Test, NonContactEventGivesZeroAndPointZeroAtOriginReleasesAtOnce) {
  start();
  ctp->set_touches({{0, 100, 200}, {1, 300, 400}});
  ctp->poke(0x09, static_cast<uint8_t>(0x40 | (ctp->reg(0x09) & 0x0F)));  // point 1: another event
  EXPECT_EQ(tp_dev.scan(0), 1);
  EXPECT_EQ(tp_dev.sta, 0xC3) << "the point's bit stays set";
  EXPECT_EQ(tp_dev.x[1], 0);
  EXPECT_EQ(tp_dev.y[1], 0);
  EXPECT_EQ(tp_dev.x[0], 100);

  ctp->set_touches({{0, 0, 0}});
  EXPECT_EQ(tp_dev.scan(0), 1);
  EXPECT_EQ(tp_dev.sta, 0x41) << "read and released in the same call";
}

TEST_F(Ft5206Test, ReleaseKeepsThePointOnceThenClearsIt) {
  start();
  ctp->set_touches({{0, 500, 300}, {1, 600, 310}});
  EXPECT_EQ(tp_dev.scan(0), 1);
  EXPECT_EQ(tp_dev.sta, 0xC3);
  ctp->release();
  EXPECT_EQ(tp_dev.scan(0), 0);
  EXPECT_EQ(tp_dev.sta, 0x43);
  EXPECT_EQ(tp_dev.x[0], 500);
  EXPECT_EQ(tp_dev.y[0], 300);
  EXPECT_EQ(tp_dev.scan(0), 0);
  EXPECT_EQ(tp_dev.sta, 0x40) << "TP_CATH_PRES stays for the consumer";
  EXPECT_EQ(tp_dev.x[0], 0xFFFF);
  EXPECT_EQ(tp_dev.y[0], 0xFFFF);
  EXPECT_EQ(tp_dev.x[1], 600) << "other points keep their values";
  // A call that does not read the controller keeps the caller's mode as the
  // status: a non-zero one holds the release rule off.
  polling_calls(30);  // t = 30 + 2: the next calls do not read
  tp_dev.sta = 0xC1;
  EXPECT_EQ(FT5206_Scan(0x01), 0);
  EXPECT_EQ(tp_dev.sta, 0xC1);
  EXPECT_EQ(FT5206_Scan(0x00), 0);
  EXPECT_EQ(tp_dev.sta, 0x41);
}

TEST_F(Ft5206Test, StatusWithoutAReportableCountChangesNothing) {
  start();
  ctp->set_touches({{0, 50, 60}});
  tp_dev.scan(0);
  ASSERT_EQ(tp_dev.sta, 0xC1);
  // Count 0 with bit 4 set: no report and no release.
  ctp->poke(0x02, 0x10);
  EXPECT_EQ(tp_dev.scan(0), 0);
  EXPECT_EQ(tp_dev.sta, 0xC1);
  // Counts 6 to 15: no report, and the count bits hold the release rule off.
  for (int n = 6; n <= 15; ++n) {
    ctp->set_touches({{0, 50, 60}});
    ASSERT_EQ(tp_dev.scan(0), 1);
    ctp->poke(0x02, static_cast<uint8_t>(n));
    const int points_before = ctp->point_reads();
    EXPECT_EQ(tp_dev.scan(0), 0) << n;
    EXPECT_EQ(tp_dev.sta, 0xC1) << n;
    EXPECT_EQ(tp_dev.x[0], 50) << n;
    EXPECT_EQ(ctp->point_reads(), points_before) << n;
  }
}

TEST_F(Ft5206Test, PollCounterReadsOnTenCallsThenEveryTenthAndWrapsFrom241To10) {
  start();
  std::vector<int> expected;
  for (int i = 1; i <= 10; ++i) expected.push_back(i);
  for (int i = 20; i <= 240; i += 10) expected.push_back(i);
  // t reaches 241 on call 241 and starts again from 10: the next read falls
  // on t = 20, ten calls later.
  for (int i = 251; i <= 281; i += 10) expected.push_back(i);
  EXPECT_EQ(polling_calls(281), expected);
}

TEST_F(Ft5206Test, AReportRestartsTheTenCallsOfReading) {
  start();
  polling_calls(45);  // t = 45: reads now only every tenth call
  ctp->set_touches({{0, 1, 2}});
  // Call 5 after this point brings t to 50: the report is seen there.
  std::vector<int> reads = polling_calls(5);
  EXPECT_EQ(reads, (std::vector<int>{5}));
  ctp->release();
  // t = 0 after the report: the next ten calls read, then every tenth.
  reads = polling_calls(25);
  EXPECT_EQ(reads, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20}));
  // A count of 6 to 15 does not restart them.
  polling_calls(15);  // t = 40
  ctp->poke(0x02, 0x07);
  reads = polling_calls(20);
  EXPECT_EQ(reads, (std::vector<int>{10, 20}));
}

TEST_F(Ft5206Test, WithoutAControllerTheScanSeesNoTouch) {
  ctp.reset();  // nothing on the bus: every byte reads 0xFF
  EXPECT_EQ(TP_Init(), 0);
  EXPECT_EQ(board.console_text(), "");
  tp_dev.sta = 0xC1;
  tp_dev.x[0] = 10;
  int reported = 0;
  for (int i = 0; i < 100; ++i) reported += tp_dev.scan(0);
  EXPECT_EQ(reported, 0);
  // The polling calls see 15 points; the calls between apply the release rule.
  EXPECT_EQ(tp_dev.sta, 0x40);
  EXPECT_EQ(tp_dev.x[0], 0xFFFF);
}

TEST_F(Ft5206Test, ATouchMovedDuringAPointReadShowsOnlyInTheNextRead) {
  start();
  ctp->set_touches({{0, 0x123, 0x234}});
  // The move lands in the middle of the four-byte read of point 0.
  board.schedule(board.now() + vb::us_to_cycles(200), [this] { ctp->set_touches({{0, 0x3FE, 0x1EF}}); });
  u8 buf[4];
  FT5206_RD_Reg(0x03, buf, 4);
  EXPECT_EQ((buf[0] & 0x0F) << 8 | buf[1], 0x234) << "y of the frame the read started with";
  EXPECT_EQ((buf[2] & 0x0F) << 8 | buf[3], 0x123) << "x of the same frame";
  FT5206_RD_Reg(0x03, buf, 4);
  EXPECT_EQ((buf[0] & 0x0F) << 8 | buf[1], 0x1EF);
  EXPECT_EQ((buf[2] & 0x0F) << 8 | buf[3], 0x3FE);
}
