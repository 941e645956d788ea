// The touch scan contract as both 0x14 drivers follow it, against their
// controller models with periodic reports: polling, release, no controller.
#include "cap_fixture.h"
#include "gt9147.h"
#include "kp4406.h"

class ScanContractTest : public TouchTest, public ::testing::WithParamInterface<CapDriver> {
 protected:
  std::unique_ptr<vb::Reg16TouchModel> ctp;
  void SetUp() override {
    TouchTest::SetUp();
    ctp = GetParam().make_model();
  }
  void start() {
    GetParam().init();
    ctp->clear_log();
  }
  u8 scan() { return GetParam().scan(0); }
  // Runs `calls` scans, 5 ms apart like the drawing test, and returns the
  // numbers (from 1) of the calls that read the status register.
  std::vector<int> polling_calls(int calls) {
    std::vector<int> out;
    for (int i = 1; i <= calls; ++i) {
      const int before = ctp->status_reads();
      scan();
      delay_ms(5);
      if (ctp->status_reads() != before) out.push_back(i);
    }
    return out;
  }
};

TEST_P(ScanContractTest, ATouchIsFollowedWhileReportedAndReleasedByTwoEmptyReports) {
  start();
  ctp->set_touches({{0, 120, 130}, {1, 140, 150}});
  // The first report is ready 10 ms after the controller booted.
  int reads = 0;
  for (int i = 0; i < 12; ++i) {
    reads += scan();
    delay_ms(5);
  }
  EXPECT_GE(reads, 5);
  EXPECT_EQ(tp_dev.sta, 0xC3);
  EXPECT_EQ(tp_dev.x[1], 140);
  ctp->release();
  // Sta values from the lift on, in order of their appearance.
  std::vector<int> seen{tp_dev.sta};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(scan(), 0);
    if (seen.back() != tp_dev.sta) seen.push_back(tp_dev.sta);
    delay_ms(5);
  }
  EXPECT_EQ(seen, (std::vector<int>{0xC3, 0x43, 0x40}));
  EXPECT_EQ(tp_dev.x[0], 0xFFFF);
  EXPECT_EQ(tp_dev.y[0], 0xFFFF);
  EXPECT_EQ(tp_dev.x[1], 140) << "other points keep their values";
  // Every report was taken back by a write of 0.
  EXPECT_GE(ctp->status_clears(), 7);
  EXPECT_EQ(ctp->reg(0x814E) & 0x80, 0);
}

TEST_P(ScanContractTest, ReadsOnEveryCallWhilePointsAreReportedAndOneInTenOtherwise) {
  start();
  ctp->set_touches({{0, 5, 6}});
  std::vector<int> all;
  for (int i = 1; i <= 40; ++i) all.push_back(i);
  EXPECT_EQ(polling_calls(40), all) << "held touch";
  ctp->release();
  // Two empty reports end the touch; from the last point report on, the
  // calls up to t = 10 read, then every tenth: t counts the calls since the
  // last report that carried points.
  polling_calls(12);
  std::vector<int> reads = polling_calls(200);
  ASSERT_FALSE(reads.empty());
  int tenths = 0;
  for (size_t i = 1; i < reads.size(); ++i) tenths += (reads[i] - reads[i - 1] == 10);
  EXPECT_EQ(tenths, static_cast<int>(reads.size()) - 1) << "idle: one read in ten calls";
}

TEST_P(ScanContractTest, PollCounterWrapsFrom241To10) {
  ctp->set_absent(true);
  start();
  std::vector<int> expected;
  for (int i = 1; i <= 10; ++i) expected.push_back(i);
  for (int i = 20; i <= 240; i += 10) expected.push_back(i);
  for (int i = 251; i <= 281; i += 10) expected.push_back(i);
  // Nobody answers, so the status reads 0xFF and never restarts the count;
  // the bus log shows which calls read.
  std::vector<int> reads;
  for (int i = 1; i <= 281; ++i) {
    const size_t before = ctp->log().size();
    scan();
    if (ctp->log().size() != before) reads.push_back(i);
  }
  EXPECT_EQ(reads, expected);
}

TEST_P(ScanContractTest, ADroppedSinglePointDoesNotRestartTheTenReadingCalls) {
  start();
  ctp->set_auto_report(false);
  const CapDriver& d = GetParam();
  for (int i = 0; i < 15; ++i) scan();  // t = 15
  const std::vector<vb::Reg16TouchModel::Touch> off_panel = {{0, static_cast<uint16_t>(d.width + 1), 1}};
  ctp->set_report(0x81, off_panel);
  std::vector<int> reads;
  for (int i = 1; i <= 25; ++i) {
    const int before = ctp->status_reads();
    const u8 r = scan();
    if (ctp->status_reads() != before) reads.push_back(i);
    if (i == 5) {
      EXPECT_EQ(r, 1) << "read on t = 20";
    }
    ctp->set_report(0x81, off_panel);
  }
  EXPECT_EQ(reads, (std::vector<int>{5, 15, 25}));
  // A point on the panel restarts them: t = 41 now, the next read is on 50.
  for (int i = 0; i < 10; ++i) {
    ctp->set_report(0x81, {{0, d.width, d.height}});
    scan();
  }
  EXPECT_EQ(tp_dev.x[0], d.width);
  reads.clear();
  ctp->set_report(0x00, {});
  for (int i = 1; i <= 12; ++i) {
    const int before = ctp->status_reads();
    scan();
    if (ctp->status_reads() != before) reads.push_back(i);
  }
  EXPECT_EQ(reads, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST_P(ScanContractTest, WithoutAControllerNothingIsReportedOrReleased) {
  ctp.reset();  // nothing on the bus: the status reads 0xFF
  GetParam().init();
  tp_dev.sta = 0xC1;
  tp_dev.x[0] = 10;
  tp_dev.y[0] = 20;
  int reported = 0;
  for (int i = 0; i < 100; ++i) reported += scan();
  EXPECT_EQ(reported, 0);
  EXPECT_EQ(tp_dev.sta, 0xC1);
  EXPECT_EQ(tp_dev.x[0], 10);
  EXPECT_EQ(tp_dev.y[0], 20);
}

TEST_P(ScanContractTest, TheTouchTypeAndTheCalibrationPlayNoPart) {
  start();
  tp_dev.touchtype = 1;
  tp_dev.xfac = 2.0f;
  tp_dev.xoff = 100;
  ctp->set_report(0x81, {{0, 300, 200}});
  EXPECT_EQ(scan(), 1);
  EXPECT_EQ(tp_dev.x[0], 300);
  EXPECT_EQ(tp_dev.y[0], 200);
  EXPECT_EQ(tp_dev.touchtype, 1);
  EXPECT_EQ(tp_dev.xfac, 2.0f);
  EXPECT_EQ(tp_dev.xoff, 100);
}

INSTANTIATE_TEST_SUITE_P(Drivers, ScanContractTest,
                         ::testing::Values(CapDriver{"GT9147", GT9147_Init, GT9147_Scan, 480, 272, false},
                                           CapDriver{"KP4406", KP4406_Init, KP4406_Scan, 1024, 600, true}),
                         [](const ::testing::TestParamInfo<CapDriver>& i) { return std::string(i.param.name); });
