// The KP4406 driver against the controller model: start-up lines, the
// configuration download and the scan's 1024x600 range.
#include <cstring>

#include "cap_fixture.h"
#include "ctiic.h"
#include "kp4406.h"

namespace {
const std::string kVersionLabel = "\xB9\xCC\xBC\xFE\xB0\xE6\xB1\xBE";  // GBK "firmware version"
}

// Each test starts with a new controller model, built once the base set-up has finished with the
// board. The tests read the model's registers directly and compare its bus log with what the
// driver printed.
class Kp4406Test : public TouchTest {
 protected:
  std::unique_ptr<vb::Kp4406Model> ctp;
  void SetUp() override {
    TouchTest::SetUp();
    ctp = std::make_unique<vb::Kp4406Model>();
  }
  // Gives a loop a clean console, log and controller for each case. The old model is destroyed
  // before the board is reset and the new one is built afterwards; the delay and console settings
  // of the base set-up are repeated in between.
  void fresh_board() {
    ctp.reset();
    board.reset();
    delay_init(168);
    board.set_uart_timed(false);
    ctp = std::make_unique<vb::Kp4406Model>();
  }
};

TEST_F(Kp4406Test, StartUpPrintsIdentityAndVersionDownloadsTheTableAndPrintsItsChecksum) {
  board.record_pins(true);
  // Register 0x80FF is table byte 184, as 0x8047 + 184 = 0x80FF. It has to be read before the
  // start-up, whose download replaces 0x5E by 0x26.
  EXPECT_EQ(ctp->reg(0x80FF), 0x5E) << "the factory block's checksum";
  EXPECT_EQ(KP4406_Init(), 0);
  EXPECT_EQ(board.console_text(),
            "CTP ID:GT4406\r\n" + kVersionLabel + ":0x42\r\nConfig_Chksum:0x26\r\n\r\n");
  const std::vector<std::string> t = transactions(ctp->log());
  ASSERT_EQ(t.size(), 4u);
  // The controller supplies just the four digits "4406"; the "GT" on the console comes from the
  // driver.
  EXPECT_EQ(t[0], "S 28+ 81+ 40+ S 29+ 34+ 34+ 30+ 36- P");
  EXPECT_EQ(t[1], "S 28+ 80+ 47+ S 29+ 42- P");
  // The download: one transaction of 189 bytes, every one acknowledged.
  EXPECT_EQ(t[2].substr(0, 20), "S 28+ 80+ 47+ 42+ 00");
  // 189 is the address byte, two register bytes and 186 table bytes.
  EXPECT_EQ(bytes_in(t[2]), 189);
  EXPECT_EQ(t[2].find('-'), std::string::npos);
  EXPECT_EQ(t[3], "S 28+ 80+ FF+ S 29+ 26- P");
  ASSERT_EQ(ctp->write_transactions().size(), 1u) << "nothing written to the control register";
  EXPECT_EQ(ctp->write_transactions()[0].reg, 0x8047);
  EXPECT_EQ(ctp->write_transactions()[0].data, std::vector<uint8_t>(KP4406_CFG_TBL, KP4406_CFG_TBL + 186));
  EXPECT_EQ(ctp->config_updates(), 1);
  // Reset 10 ms, then 10 + 100 ms to the first transaction; the interrupt
  // line ends an input without pull.
  const uint64_t low = reset_edge(board, 0), high = reset_edge(board, 1);
  EXPECT_NEAR(vb::cycles_to_s(high - low), 0.010, 0.0001);
  EXPECT_NEAR(vb::cycles_to_s(ctp->log().front().time - high), 0.110, 0.0003);
  EXPECT_EQ(board.mode(vb::Port::B, 1), 0);
  EXPECT_EQ(board.pull(vb::Port::B, 1), 0);
  // 0x26 is bits 1, 2 and 5: the clocks of ports B, C and F, which carry the touch wires.
  EXPECT_EQ(board.rcc_ahb1enr() & 0x26u, 0x26u);
}

TEST_F(Kp4406Test, TableIsDownloadedOnlyBelowVersion0x43) {
  const struct {
    uint8_t version;
    bool download;
  } cases[] = {{0x00, true}, {0x41, true}, {0x42, true}, {0x43, false}, {0x44, false}, {0xFE, false}};
  for (const auto& c : cases) {
    fresh_board();
    ctp->set_config_version(c.version);
    // Read after the version is set and before the start-up, because a download overwrites it.
    const uint8_t own_checksum = ctp->reg(0x80FF);
    EXPECT_EQ(KP4406_Init(), 0);
    char line[48];
    // %x pads nothing, so version 0x00 is expected as "0x0".
    std::snprintf(line, sizeof line, ":0x%x\r\nConfig_Chksum:0x%x\r\n\r\n", c.version,
                  c.download ? 0x26 : own_checksum);
    EXPECT_EQ(board.console_text(), "CTP ID:GT4406\r\n" + kVersionLabel + line) << int(c.version);
    EXPECT_EQ(ctp->write_transactions().size(), c.download ? 1u : 0u) << int(c.version);
    EXPECT_EQ(ctp->config()[0], c.download ? 0x42 : c.version);
  }
  // A controller that took the table reports 0x42 at the next start and gets
  // it again.
  fresh_board();
  ASSERT_EQ(KP4406_Init(), 0);
  ASSERT_EQ(KP4406_Init(), 0);
  EXPECT_EQ(ctp->config_updates(), 2);
  EXPECT_EQ(ctp->reset_pulses(), 2);
}

TEST_F(Kp4406Test, WithoutAControllerTheStartUpPrintsAllOnesAndSendsNothing) {
  ctp->set_absent(true);
  // The start-up returns 0 even with nobody on the bus, so its result does not tell whether a
  // controller is present.
  EXPECT_EQ(KP4406_Init(), 0);
  EXPECT_EQ(board.console_text(),
            "CTP ID:GT\xFF\xFF\xFF\xFF\r\n" + kVersionLabel + ":0xff\r\nConfig_Chksum:0xff\r\n\r\n");
  // 0xFF is not below 0x43: no long transaction went out.
  for (const std::string& t : transactions(ctp->log())) EXPECT_LT(bytes_in(t), 10) << t;
}

TEST_F(Kp4406Test, ARefusedDownloadStopsAtTheFirstRefusedByteAndTheStartUpGoesOn) {
  ctp->set_nack_after(3 + 50);  // address, register bytes and 50 table bytes
  EXPECT_EQ(KP4406_Init(), 0);
  // Byte 184 never arrived: the controller still shows its own checksum.
  EXPECT_EQ(board.console_text(),
            "CTP ID:GT4406\r\n" + kVersionLabel + ":0x42\r\nConfig_Chksum:0x5e\r\n\r\n");
  const std::vector<std::string> t = transactions(ctp->log());
  ASSERT_GE(t.size(), 3u);
  // 53 bytes are acknowledged and the refused one is logged too, which makes 54. The two earlier
  // reads do not use up the allowance.
  EXPECT_EQ(bytes_in(t[2]), 3 + 51);
  EXPECT_EQ(t[2].substr(t[2].size() - 5), "00- P") << "the 51st table byte is refused, then the bus stops";
  EXPECT_EQ(ctp->config_updates(), 0);
}

TEST_F(Kp4406Test, ConfigurationTableMatchesItsHeaderAndChecksum) {
  const u8 head[6] = {0x42, 0x00, 0x04, 0x58, 0x02, 0x0A};
  EXPECT_EQ(std::memcmp(KP4406_CFG_TBL, head, 6), 0);
  unsigned sum = 0;
  for (int i = 0; i < 184; ++i) sum += KP4406_CFG_TBL[i];
  // The checksum is the two's complement of this sum: 0xDA + 0x26 = 0x100, so bytes 0 to 184 add
  // up to 0 modulo 256.
  EXPECT_EQ(sum & 0xFF, 0xDAu);
  EXPECT_EQ(KP4406_CFG_TBL[184], 0x26);
  EXPECT_EQ(KP4406_CFG_TBL[185], 0x01);
  EXPECT_EQ(KP4406_TPX_TBL[1], 0x8158);
  // No start-up has run in this test, so the bus has to be set up before the send.
  CT_IIC_Init();
  EXPECT_EQ(KP4406_Send_Cfg(0), 0);
  EXPECT_EQ(board.console_text(), "") << "the send prints nothing";
  EXPECT_EQ(ctp->reg(0x80FF), 0x26);
}

TEST_F(Kp4406Test, ScanKeepsPointZeroWithin1024By600) {
  struct Case {
    const char* name;
    uint8_t status;
    std::vector<vb::Reg16TouchModel::Touch> points;
    u8 result;
    // One low bit per reported point, with 0xC0 on top while touched: three points give 0x07 and
    // so 0xC7, even when point 0 was replaced. A release first clears bit 7 alone, 0xC1 to 0x41.
    u8 sta;
    u16 x0, y0;
    // Whether the scan hands the report back by a write; counts above five are left in place.
    bool written_back;
  };
  const Case cases[] = {
      {"corner (1024, 600) is on the panel", 0x81, {{0, 1024, 600}}, 1, 0xC1, 1024, 600, true},
      {"single point at x = 1025: dropped, released", 0x81, {{0, 1025, 10}}, 1, 0x41, 11, 22, true},
      {"single point at y = 601", 0x81, {{0, 10, 601}}, 1, 0x41, 11, 22, true},
      {"point 0 beyond: point 1 instead", 0x83, {{0, 2000, 5}, {1, 70, 80}, {2, 90, 100}}, 1, 0xC7, 70, 80, true},
      {"ready without points", 0x80, {}, 0, 0x41, 11, 22, true},
      {"ready with six points", 0x86, {}, 0, 0xC1, 11, 22, false},
      {"ready with ten points", 0x8A, {}, 0, 0xC1, 11, 22, false},
  };
  ASSERT_EQ(KP4406_Init(), 0);
  // Periodic reports would otherwise replace the ones loaded below.
  ctp->set_auto_report(false);
  for (const Case& c : cases) {
    // Every row starts from point 0 pressed at (11, 22), which is why rows that keep no point
    // expect those values. The accepted point also restarts the poll count, so the next scan is
    // sure to read the status.
    ctp->set_report(0x81, {{0, 11, 22}});
    ASSERT_EQ(KP4406_Scan(0), 1);
    ctp->set_report(c.status, c.points);
    // Counted after the preparing scan, which makes a write of its own.
    const size_t writes = ctp->writes().size();
    EXPECT_EQ(KP4406_Scan(0), c.result) << c.name;
    EXPECT_EQ(tp_dev.sta, c.sta) << c.name;
    EXPECT_EQ(tp_dev.x[0], c.x0) << c.name;
    EXPECT_EQ(tp_dev.y[0], c.y0) << c.name;
    EXPECT_EQ(ctp->writes().size() - writes, c.written_back ? 1u : 0u) << c.name;
  }
  // Set by the three-point row; the rows after it and their preparing scans report at most point
  // 0. A later row with more points would change these values.
  EXPECT_EQ(tp_dev.x[1], 70) << "the other points keep their values";
  EXPECT_EQ(tp_dev.x[2], 90);
}
