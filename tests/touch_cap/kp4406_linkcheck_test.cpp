// The KP4406 link-check image's entry, run on the virtual board with the
// controller model: start-up lines, download, then the scan installed in
// tp_dev.scan following a scripted touch.
#include "board_fixture.h"
#include "kp4406.h"
#include "touch.h"
#include "vboard/kp4406_model.h"

int kp4406_linkcheck_main(void);

TEST_F(BoardTest, Kp4406LinkCheckImageStartsTheControllerAndScansThroughTheTouchRecord) {
  vb::Kp4406Model ctp;
  // Touched from 300 ms to 400 ms; the run ends at 600 ms.
  board.schedule(vb::ms_to_cycles(300), [&] { ctp.set_touches({{0, 1000, 590}}); });
  board.schedule(vb::ms_to_cycles(400), [&] { ctp.release(); });
  board.set_time_limit(vb::ms_to_cycles(600));
  vb::StopRun stop;
  ASSERT_TRUE(runs_to_stop([] { kp4406_linkcheck_main(); }, &stop));
  EXPECT_EQ(stop.why, vb::StopRun::Why::TimeLimit) << stop.reason;
  const std::string console = board.console_text();
  const std::string start =
      "CTP ID:GT4406\r\n\xB9\xCC\xBC\xFE\xB0\xE6\xB1\xBE:0x42\r\nConfig_Chksum:0x26\r\n\r\n";
  ASSERT_EQ(console.substr(0, start.size()), start);
  // Every console line after the start-up is a point line of the touch.
  const std::string rest = console.substr(start.size());
  const std::string line = "x[0]:1000,y[0]:590\r\n";
  ASSERT_FALSE(rest.empty());
  EXPECT_EQ(rest.size() % line.size(), 0u);
  for (size_t i = 0; i + line.size() <= rest.size(); i += line.size()) EXPECT_EQ(rest.substr(i, line.size()), line);
  EXPECT_EQ(tp_dev.scan, &KP4406_Scan);
  EXPECT_EQ(ctp.config_updates(), 1);
  // Released by the time the run ends.
  EXPECT_EQ(tp_dev.sta, 0x40);
  EXPECT_EQ(tp_dev.x[0], 0xFFFF);
}
