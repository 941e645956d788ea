#include "board_fixture.h"
#include "delay.h"
#include "usart.h"

class ConsoleTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    NVIC_PriorityGroupConfig(NVIC_PriorityGroup_2);
    delay_init(168);
    uart_init(115200);
  }
  // Sends bytes 100 us apart and lets the firmware run until they are in.
  void send(const std::string& bytes) {
    uint64_t t = board.now();
    for (unsigned char b : bytes) {
      t += vb::us_to_cycles(100);
      board.uart_send_to_firmware(b, t);
    }
    delay_us(static_cast<u32>(bytes.size() * 100 + 50));
  }
};

TEST_F(ConsoleTest, InitProgramsPinsBaudAndTheReceiveInterrupt) {
  EXPECT_EQ(board.mode(vb::Port::A, 9), 2);
  EXPECT_EQ(board.mode(vb::Port::A, 10), 2);
  EXPECT_EQ((board.gpio_reg(vb::Port::A, 0x24) >> 4) & 0xFF, 0x77u);  // AF7 on PA9 and PA10
  EXPECT_EQ(board.usart_reg(0x08), 729u);                            // 84 MHz / 115200
  EXPECT_EQ(board.usart_reg(0x0C) & 0x202Cu, 0x202Cu);               // UE, RXNEIE, TE, RE
  EXPECT_TRUE(board.nvic_enabled(37));
  // Group 2: pre-emption 3 and sub-priority 3 fill the top four bits.
  EXPECT_EQ(board.nvic_priority(37), 0xF0);
  EXPECT_EQ(board.scb_aircr() & 0x700u, 0x500u);
}

TEST_F(ConsoleTest, PrintfSendsEveryByteUnchangedAtTheBaudRate) {
  const uint64_t t0 = board.now();
  printf("Status:0x%X\r\n%s%d,%x", 0xAB, "\xB9\xCC\xFF", -12, 0x30);
  const std::string expected = "Status:0xAB\r\n\xB9\xCC\xFF-12,30";
  EXPECT_EQ(board.console_text(), expected);
  // Blocking output: each character waits for the previous one (86.8 us).
  const auto& log = board.console();
  EXPECT_NEAR(vb::cycles_to_s(log.back().time - log.front().time) * 1e6, 86.8 * (expected.size() - 1), 5.0);
  EXPECT_GT(log.front().time, t0);
}

// The console is read by a terminal at 115200 8N1: the firmware's set-up
// must give that frame, and fputc must wait for TC, the previous frame
// gone, so that each byte starts on an idle line a whole frame after the
// one before (waiting for TXE alone would put the second byte into DR while
// the first is still shifted out).
TEST_F(ConsoleTest, TheConsoleSendsEachByteAt115200_8N1OnceTheFrameBeforeItHasLeft) {
  printf("frame check\r\n");
  EXPECT_EQ(board.console_frame(), "115226 baud 8N1");
  EXPECT_EQ(board.console_frame_problem(), "");
  const auto& log = board.console();
  ASSERT_EQ(log.size(), 13u);
  const uint64_t frame = 729u * 10u * 2u;  // 10 bits of 729 PCLK2 cycles at 84 MHz
  for (size_t i = 1; i < log.size(); ++i) EXPECT_GE(log[i].time - log[i - 1].time, frame) << i;
}

TEST_F(ConsoleTest, FputcSendsTheLowByteAndReturnsItsArgument) {
  EXPECT_EQ(fputc(0x141, stdout), 0x141);
  EXPECT_EQ(board.console_text(), "A");
}

TEST_F(ConsoleTest, LineReceiverCases) {
  struct Case {
    const char* name;
    std::string input;
    uint16_t sta;
    std::string stored;  // first bytes of the buffer
  };
  const std::string b199(199, 'x');
  const std::string b200 = std::string(199, 'x') + "y";
  const Case cases[] = {
      {"199 bytes and CR LF", b199 + "\r\n", uint16_t(0xC000 | 199), b199},
      {"200 bytes start over", b200, 0, ""},
      {"CR then a data byte", "ab\rc", 0, "ab"},
      {"complete line then more", "ab\r\ncd", 0xC002, "ab"},
      {"LF alone is data", "a\nb", 3, "a\nb"},
  };
  for (const Case& c : cases) {
    USART_RX_STA = 0;
    send(c.input);
    EXPECT_EQ(USART_RX_STA, c.sta) << c.name;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(USART_RX_BUF), c.stored.size()), c.stored) << c.name;
  }
  // After 200 bytes the next byte goes to index 0.
  USART_RX_STA = 0;
  send(b200 + "z");
  EXPECT_EQ(USART_RX_STA, 1);
  EXPECT_EQ(USART_RX_BUF[0], 'z');
  EXPECT_FALSE(board.uart_overrun());
}
