// The GT9147 driver against the controller model: start-up, register framing,
// configuration send and the scan's own rules (report table).
#include <cstring>

#include "cap_fixture.h"
#include "ctiic.h"
#include "gt9147.h"
#include "stm32f4xx_gpio.h"
#include "stm32f4xx_rcc.h"
#include "vboard/resistive_model.h"

class Gt9147Test : public TouchTest {
 protected:
  std::unique_ptr<vb::Gt9147Model> ctp;
  void SetUp() override {
    TouchTest::SetUp();
    ctp = std::make_unique<vb::Gt9147Model>();
  }
};

TEST_F(Gt9147Test, StartUpResetsIdentifiesAndTogglesTheControlRegister) {
  board.record_pins(true);
  EXPECT_EQ(GT9147_Init(), 0);
  EXPECT_EQ(board.console_text(), "CTP ID:9147\r\nDefault Ver:0x41\r\n");
  EXPECT_EQ(transactions(ctp->log()),
            (std::vector<std::string>{"S 28+ 81+ 40+ S 29+ 39+ 31+ 34+ 37- P", "S 28+ 80+ 40+ 02+ P",
                                      "S 28+ 80+ 47+ S 29+ 41- P", "S 28+ 80+ 40+ 00+ P"}));
  EXPECT_EQ(ctp->reg(0x8040), 0x00);
  EXPECT_EQ(ctp->reset_pulses(), 1);
  EXPECT_EQ(board.rcc_ahb1enr() & 0x26u, 0x26u);
  // Reset low for 10 ms; 10 ms later the interrupt line loses its pull-up
  // and after 100 ms more the identifier is read.
  const uint64_t low = reset_edge(board, 0), high = reset_edge(board, 1);
  ASSERT_GT(high, low);
  EXPECT_NEAR(vb::cycles_to_s(high - low), 0.010, 0.0001);
  EXPECT_NEAR(vb::cycles_to_s(ctp->log().front().time - high), 0.110, 0.0003);
  EXPECT_EQ(board.mode(vb::Port::C, 13), 1);
  EXPECT_EQ(board.mode(vb::Port::B, 1), 0);
  EXPECT_EQ(board.pull(vb::Port::B, 1), 0);
  // The start-up leaves the controller's own configuration in place.
  EXPECT_EQ(ctp->write_transactions().size(), 2u);
  EXPECT_EQ(ctp->config_updates(), 0);
}

TEST_F(Gt9147Test, AnyOtherIdentifierIsPrintedAndEndsTheStartUpBeforeAnyWrite) {
  const struct {
    const char* id;  // nullptr: no controller on the bus
    std::string console;
  } cases[] = {
      {"9110", "CTP ID:9110\r\n"},
      {"914", "CTP ID:914\r\n"},
      {"1158", "CTP ID:1158\r\n"},
      {nullptr, "CTP ID:\xFF\xFF\xFF\xFF\r\n"},
  };
  for (const auto& c : cases) {
    ctp.reset();
    board.reset();
    delay_init(168);
    board.set_uart_timed(false);
    ctp = std::make_unique<vb::Gt9147Model>();
    if (c.id)
      ctp->set_product_id(c.id);
    else
      ctp->set_absent(true);
    EXPECT_EQ(GT9147_Init(), 1) << c.console;
    EXPECT_EQ(board.console_text(), c.console);
    // One read of the identifier and nothing after it.
    const std::vector<std::string> t = transactions(ctp->log());
    ASSERT_FALSE(t.empty());
    const std::string head = c.id ? "S 28+ 81+ 40+ S 29+" : "S 28- P";
    EXPECT_EQ(t[0].substr(0, head.size()), head) << c.console;
    EXPECT_TRUE(ctp->writes().empty()) << c.console;
    EXPECT_EQ(ctp->log_text().find("S 28+ 80+ 40+"), std::string::npos);
  }
}

TEST_F(Gt9147Test, RegistersGoHighByteFirstAndAWriteStopsAtTheFirstRefusedByte) {
  CT_IIC_Init();
  u8 data[3] = {0x11, 0x22, 0x33};
  EXPECT_EQ(GT9147_WR_Reg(0x80FE, data, 3), 0);
  EXPECT_EQ(ctp->log_text(), "S 28+ 80+ FE+ 11+ 22+ 33+ P");
  // The register number runs on across the low byte's carry.
  EXPECT_EQ(ctp->reg(0x80FE), 0x11);
  EXPECT_EQ(ctp->reg(0x80FF), 0x22);
  EXPECT_EQ(ctp->reg(0x8100), 0x33);
  u8 back[3] = {0, 0, 0};
  ctp->clear_log();
  GT9147_RD_Reg(0x80FE, back, 3);
  EXPECT_EQ(ctp->log_text(), "S 28+ 80+ FE+ S 29+ 11+ 22+ 33- P");
  EXPECT_EQ(std::memcmp(back, data, 3), 0);

  ctp->clear_log();
  ctp->set_nack_after(4);  // address, two register bytes, one data byte
  EXPECT_EQ(GT9147_WR_Reg(0x8040, data, 3), 1);
  EXPECT_EQ(ctp->log_text(), "S 28+ 80+ 40+ 11+ 22- P P") << "the failed wait stops the bus, then the stop";
  // Address and register acknowledges are not looked at.
  ctp->clear_log();
  ctp->set_nack_after(0);
  EXPECT_EQ(GT9147_WR_Reg(0x8040, data, 0), 0);
  EXPECT_EQ(ctp->log_text(), "S 28- P P P P");
}

TEST_F(Gt9147Test, ConfigurationTableAndItsSend) {
  // Bytes 0-5: version 0x41, 480 and 272 low byte first, five points.
  const u8 head[6] = {0x41, 0xE0, 0x01, 0x10, 0x01, 0x05};
  EXPECT_EQ(std::memcmp(GT9147_CFG_TBL, head, 6), 0);
  unsigned sum = 0;
  for (int i = 0; i < 184; ++i) sum += GT9147_CFG_TBL[i];
  EXPECT_EQ(sum & 0xFF, 0xD0u);
  EXPECT_EQ(GT9147_CFG_TBL[184], 0x30);
  EXPECT_EQ(GT9147_CFG_TBL[185], 0x01);
  // The model's factory block was typed in separately from the same rows.
  EXPECT_EQ(std::memcmp(GT9147_CFG_TBL, vb::Gt9147Model::kFactoryConfig, 186), 0);
  EXPECT_EQ(GT9147_TPX_TBL[0], 0x8150);
  EXPECT_EQ(GT9147_TPX_TBL[4], 0x8170);

  CT_IIC_Init();
  ctp->set_config_version(0x30);
  EXPECT_EQ(GT9147_Send_Cfg(7), 0);
  EXPECT_EQ(board.console_text(), "checksum:0x30\r\n");
  ASSERT_EQ(ctp->write_transactions().size(), 1u);
  EXPECT_EQ(ctp->write_transactions()[0].reg, 0x8047);
  EXPECT_EQ(ctp->write_transactions()[0].data, std::vector<uint8_t>(GT9147_CFG_TBL, GT9147_CFG_TBL + 186));
  EXPECT_EQ(bytes_in(transactions(ctp->log())[0]), 189);
  EXPECT_EQ(ctp->config_updates(), 1);
  EXPECT_EQ(ctp->reg(0x8047), 0x41);
}

// One scan against a report loaded as it stands, from a known state: point 0
// pressed at (11, 22) by the report before, so t is 0 and x[4], y[4] hold
// what point 0 was before that.
TEST_F(Gt9147Test, ScanTakesEachReportByItsRules) {
  struct Case {
    const char* name;
    uint8_t status;
    std::vector<vb::Reg16TouchModel::Touch> points;
    u8 result;
    u8 sta;
    u16 x0, y0;
    u16 x4, y4;           // 11, 22 when the call read points (point 0 kept)
    bool written_back;    // 0x00 written to 0x814E
    int point_reads;
    std::string console;
  };
  const Case cases[] = {
      {"one point", 0x81, {{0, 100, 200}}, 1, 0xC1, 100, 200, 11, 22, true, 1, "x[0]:100,y[0]:200\r\n"},
      {"corner (480, 272) is on the panel", 0x81, {{0, 480, 272}}, 1, 0xC1, 480, 272, 11, 22, true, 1,
       "x[0]:480,y[0]:272\r\n"},
      // A single point beyond the panel: dropped, and taken as a report
      // without points, so the release rule runs in the same call.
      {"x beyond the panel", 0x81, {{0, 500, 10}}, 1, 0x41, 11, 22, 11, 22, true, 1, "x[0]:500,y[0]:10\r\n"},
      {"x = 481", 0x81, {{0, 481, 272}}, 1, 0x41, 11, 22, 11, 22, true, 1, "x[0]:481,y[0]:272\r\n"},
      {"y = 273", 0x81, {{0, 480, 273}}, 1, 0x41, 11, 22, 11, 22, true, 1, "x[0]:480,y[0]:273\r\n"},
      // Point 0 beyond the panel with more points: point 1 takes its place.
      {"point 0 replaced by point 1", 0x82, {{0, 0, 300}, {1, 50, 60}}, 1, 0xC3, 50, 60, 11, 22, true, 2,
       "x[0]:0,y[0]:300\r\nx[1]:50,y[1]:60\r\n"},
      {"ready, no point: release", 0x80, {}, 0, 0x41, 11, 22, 0, 0, true, 0, ""},
      {"bit 7 clear: read, not taken", 0x03, {{0, 1, 2}, {1, 3, 4}, {2, 5, 6}}, 1, 0xC7, 1, 2, 11, 22, false, 3,
       "x[0]:1,y[0]:2\r\nx[1]:3,y[1]:4\r\nx[2]:5,y[2]:6\r\n"},
      {"five points", 0x85, {{0, 1, 1}, {1, 2, 2}, {2, 3, 3}, {3, 4, 4}, {4, 5, 5}}, 1, 0xDF, 1, 1, 5, 5, true, 5,
       "x[0]:1,y[0]:1\r\nx[1]:2,y[1]:2\r\nx[2]:3,y[2]:3\r\nx[3]:4,y[3]:4\r\nx[4]:5,y[4]:5\r\n"},
      {"bit 7 clear, no point", 0x00, {}, 0, 0xC1, 11, 22, 0, 0, false, 0, ""},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // Counts 6 to 15, ready or not: nothing read, written or changed.
  for (uint8_t s = 0x06; s <= 0x0F; ++s) {
    all.push_back({"count 6-15", s, {}, 0, 0xC1, 11, 22, 0, 0, false, 0, ""});
    all.push_back({"ready, count 6-15", static_cast<uint8_t>(0x80 | s), {}, 0, 0xC1, 11, 22, 0, 0, false, 0, ""});
  }
  ASSERT_EQ(GT9147_Init(), 0);
  ctp->set_auto_report(false);
  for (const Case& c : all) {
    const std::string what = std::string(c.name) + " (status " + std::to_string(c.status) + ")";
    tp_dev.x[0] = 0;
    tp_dev.y[0] = 0;
    ctp->set_report(0x81, {{0, 11, 22}});
    ASSERT_EQ(GT9147_Scan(0), 1);
    ASSERT_EQ(tp_dev.sta, 0xC1);
    ctp->set_report(c.status, c.points);
    ctp->clear_log();
    const size_t writes = ctp->writes().size();
    const int point_reads = ctp->point_reads();
    const size_t console = board.console().size();
    EXPECT_EQ(GT9147_Scan(0), c.result) << what;
    EXPECT_EQ(tp_dev.sta, c.sta) << what;
    EXPECT_EQ(tp_dev.x[0], c.x0) << what;
    EXPECT_EQ(tp_dev.y[0], c.y0) << what;
    EXPECT_EQ(tp_dev.x[4], c.x4) << what;
    EXPECT_EQ(tp_dev.y[4], c.y4) << what;
    EXPECT_EQ(ctp->writes().size() - writes, c.written_back ? 1u : 0u) << what;
    if (c.written_back) {
      EXPECT_EQ(ctp->writes().back(), (std::pair<uint16_t, uint8_t>(0x814E, 0))) << what;
    }
    EXPECT_EQ(ctp->point_reads() - point_reads, c.point_reads) << what;
    EXPECT_EQ(board.console_text().substr(console), c.console) << what;
  }
}

TEST_F(Gt9147Test, ScanReadsStatusThenTakesTheReportThenReadsEachPoint) {
  ASSERT_EQ(GT9147_Init(), 0);
  ctp->clear_log();
  ctp->set_touches({{3, 0x0123, 0x0105}, {7, 2, 3}});
  ctp->report_now();
  EXPECT_EQ(GT9147_Scan(0), 1);
  EXPECT_EQ(transactions(ctp->log()),
            (std::vector<std::string>{"S 28+ 81+ 4E+ S 29+ 82- P", "S 28+ 81+ 4E+ 00+ P",
                                      "S 28+ 81+ 50+ S 29+ 23+ 01+ 05+ 01- P",
                                      "S 28+ 81+ 58+ S 29+ 02+ 00+ 03+ 00- P"}));
  EXPECT_EQ(tp_dev.x[0], 0x0123);
  EXPECT_EQ(tp_dev.y[0], 0x0105);
}

// The 480x272 module's touch wires: the resistive converter's clock, data and
// select lines are the GT9147's bus and reset. A conversion changes its data
// line while the clock is high, which the bus sees as starts and stops, but
// the select line holds the GT9147 in reset all the while, so it takes part
// in no transaction; its start-up then takes the wires over.
TEST_F(Gt9147Test, ConversionsOnTheSharedWiresReachTheControllerOnlyAsResets) {
  vb::ResistiveModel panel;
  panel.set_values(0x123, 0x456);
  RCC_AHB1PeriphClockCmd(RCC_AHB1Periph_GPIOB | RCC_AHB1Periph_GPIOC | RCC_AHB1Periph_GPIOF, ENABLE);
  GPIO_InitTypeDef g;
  g.GPIO_Pin = GPIO_Pin_1 | GPIO_Pin_2;
  g.GPIO_Mode = GPIO_Mode_IN;
  g.GPIO_Speed = GPIO_Speed_100MHz;
  g.GPIO_OType = GPIO_OType_PP;
  g.GPIO_PuPd = GPIO_PuPd_UP;
  GPIO_Init(GPIOB, &g);
  g.GPIO_Mode = GPIO_Mode_OUT;
  g.GPIO_Pin = GPIO_Pin_0;
  GPIO_Init(GPIOB, &g);
  g.GPIO_Pin = GPIO_Pin_11;
  GPIO_Init(GPIOF, &g);
  TCS = 1;
  g.GPIO_Pin = GPIO_Pin_13;
  GPIO_Init(GPIOC, &g);
  u16 x = 0, y = 0;
  const int pulses = ctp->reset_pulses();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(TP_Read_XY(&x, &y), 1);
  EXPECT_EQ(x, 0x123);
  EXPECT_EQ(y, 0x456);
  EXPECT_EQ(ctp->reset_pulses() - pulses, 30) << "one per conversion";
  EXPECT_NE(ctp->log_text().find('S'), std::string::npos) << "starts on the wires";
  EXPECT_EQ(ctp->transactions(), 0);
  EXPECT_TRUE(ctp->writes().empty());

  panel.clear_conversions();
  EXPECT_EQ(GT9147_Init(), 0);
  EXPECT_EQ(board.console_text(), "CTP ID:9147\r\nDefault Ver:0x41\r\n");
  EXPECT_TRUE(panel.conversions().empty()) << "the converter stays deselected";
}
