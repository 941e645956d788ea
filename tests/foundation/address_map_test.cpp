// The board's address decoding as the PC build reaches it (the seam's loads
// and stores go to Board::read and Board::write, as the emulated chip's do):
// what the firmware touches is modelled, every other peripheral address
// stops the run naming the F407 peripheral or the reserved gap, and a
// bit-band access is a read-modify-write of the word it aliases.
#include <cstdio>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "stm32f4xx.h"

namespace {

class AddressMapTest : public BoardTest {
 protected:
  static uintptr_t alias(uintptr_t word, unsigned bit) { return 0x42000000u + (word - 0x40000000u) * 32u + bit * 4u; }
  uint32_t rd(uintptr_t a, int width = 32) { return board.read(a, width); }
  void wr(uintptr_t a, uint32_t v, int width = 32) { board.write(a, v, width); }
};

TEST_F(AddressMapTest, TheRegistersTheFirmwareUsesAreModelled) {
  std::vector<uintptr_t> words;
  for (uintptr_t port = GPIOA_BASE; port <= GPIOI_BASE; port += 0x400) {
    for (unsigned off = 0; off <= 0x24; off += 4) words.push_back(port + off);
  }
  for (unsigned off : {0x00u, 0x04u, 0x08u, 0x0Cu, 0x10u, 0x14u, 0x18u, 0x20u, 0x24u, 0x30u, 0x34u, 0x38u, 0x40u,
                       0x44u, 0x50u, 0x54u, 0x58u, 0x60u, 0x64u, 0x70u, 0x74u}) {
    words.push_back(RCC_BASE + off);
  }
  words.push_back(FLASH_R_BASE);
  for (unsigned off = 0; off <= 0x18; off += 4) words.push_back(USART1_BASE + off);
  for (unsigned off = 0; off < 0x20; off += 4) words.push_back(FSMC_Bank1_R_BASE + off);
  for (unsigned off = 0; off < 0x1C; off += 4) words.push_back(FSMC_Bank1E_R_BASE + off);
  for (uintptr_t w : words) {
    char what[32];
    std::snprintf(what, sizeof what, "0x%08lX", static_cast<unsigned long>(w));
    vb::StopRun s;
    EXPECT_FALSE(runs_to_stop([&] { (void)rd(w); }, &s)) << what << ": " << s.reason;
    EXPECT_FALSE(runs_to_stop([&] { (void)rd(w + 2, 16); }, &s)) << what << ": " << s.reason;
    // Stores of what each register holds leave the board as it was.
    EXPECT_FALSE(runs_to_stop([&] { wr(w, rd(w)); }, &s)) << what << ": " << s.reason;
  }
  EXPECT_FALSE(runs_to_stop([&] { (void)rd(alias(GPIOE_BASE + 0x10, 3)); }));  // a key through PEin(3)
  EXPECT_FALSE(runs_to_stop([&] { wr(alias(GPIOF_BASE + 0x14, 9), 1); }));       // LED0 through PFout(9)
}

TEST_F(AddressMapTest, EveryOtherPeripheralAddressStopsTheRunNamingIt) {
  const struct {
    uintptr_t addr;
    bool store;
    int width;
    std::vector<std::string> says;
  } cases[] = {
      {0x40000000u, true, 32, {"store of 0x5A to TIM2 offset 0x000 (0x40000000)", "TIM2 is not modelled"}},
      {0x40000003u, true, 8, {"store of 0x5A to TIM2 offset 0x003 (0x40000003)"}},
      {0x40008000u, false, 32, {"load from reserved address 0x40008000", "no peripheral of the F407 there"}},
      {0x50070000u, false, 32, {"reserved address 0x50070000"}},
      {0x50000800u, false, 32, {"USB OTG FS offset 0x800 (0x50000800)", "USB OTG FS is not modelled"}},
      {0x40011400u, true, 32, {"USART6 offset 0x000", "USART6 is not modelled"}},
      {0x40013C00u, false, 32, {"EXTI offset 0x000"}},
      {0x40020028u, false, 32, {"GPIOA offset 0x028 (0x40020028)", "the board models no register there"}},
      {0x4002381Cu, true, 32, {"RCC offset 0x01C", "the board models no register there"}},
      {0x40023880u, false, 32, {"RCC offset 0x080", "the board models no register there"}},
      {0x42471000u, true, 32, {"RCC offset 0x080 (0x40023880) through the bit-band alias 0x42471000",
                               "the board models no register there"}},
      {0x40023C04u, true, 32, {"FLASH interface offset 0x004"}},
      {0x4001101Cu, false, 32, {"USART1 offset 0x01C"}},
      {0xA0000060u, false, 32, {"FSMC offset 0x060"}},
      {0x70000000u, true, 16, {"FSMC banks 2-4"}},
      {0x42008000u, true, 32, {"TIM3 offset 0x000 (0x40000400) through the bit-band alias 0x42008000", "TIM3 is not modelled"}},
      {0x22000000u, false, 32, {"the SRAM bit-band alias (0x22000000)"}},
  };
  for (const auto& c : cases) {
    char what[40];
    std::snprintf(what, sizeof what, "%s 0x%08lX", c.store ? "store to" : "load from", static_cast<unsigned long>(c.addr));
    vb::StopRun s;
    ASSERT_TRUE(runs_to_stop([&] { c.store ? wr(c.addr, 0x5A, c.width) : (void)rd(c.addr, c.width); }, &s)) << what;
    EXPECT_EQ(s.why, vb::StopRun::Why::Fault) << what;
    for (const std::string& w : c.says) EXPECT_NE(s.reason.find(w), std::string::npos) << what << ": " << s.reason;
  }
}

TEST_F(AddressMapTest, ABitBandAccessIsAReadModifyWriteOfTheWordItAliases) {
  const uintptr_t cr1 = USART1_BASE + 0x0C, sr = USART1_BASE, dr = USART1_BASE + 0x04;
  // A store sets or clears its bit and keeps the others.
  wr(cr1, USART_CR1_UE | USART_CR1_TE);
  wr(alias(cr1, 5), 1);
  EXPECT_EQ(rd(cr1), USART_CR1_UE | USART_CR1_TE | USART_CR1_RXNEIE);
  EXPECT_EQ(rd(alias(cr1, 5)), 1u);
  wr(alias(cr1, 13), 0xFFFFFFFEu);  // bit 0 of the value counts
  EXPECT_EQ(rd(cr1), USART_CR1_TE | USART_CR1_RXNEIE);
  EXPECT_EQ(rd(alias(cr1, 13)), 0u);

  // The word is read as the firmware reads it: through the alias, DR gives
  // up the received byte and clears RXNE.
  wr(cr1, USART_CR1_UE | USART_CR1_RE);
  board.uart_send_to_firmware(0x41, board.now() + 10);
  board.advance_to(board.now() + vb::ms_to_cycles(1));
  ASSERT_NE(rd(sr) & USART_SR_RXNE, 0u);
  // SR written back whole with TC alone cleared: RXNE and TXE stay.
  wr(alias(sr, 6), 0);
  EXPECT_EQ(rd(sr) & (USART_SR_RXNE | USART_SR_TC | USART_SR_TXE), USART_SR_RXNE | USART_SR_TXE);
  EXPECT_EQ(rd(alias(dr, 0)), 1u);  // 0x41, bit 0
  EXPECT_EQ(rd(sr) & USART_SR_RXNE, 0u);

  // RCC and a GPIO latch as before.
  wr(alias(RCC_BASE + 0x30, 5), 1);
  EXPECT_EQ(board.rcc_ahb1enr() & (1u << 5), 1u << 5);
  wr(alias(GPIOF_BASE + 0x14, 10), 1);
  EXPECT_EQ(board.output_latch(vb::Port::F), 1u << 10);
}

}  // namespace
