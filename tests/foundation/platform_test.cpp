/*
 * Checks the simulated GPIO ports through both the bit-band macros and the library calls. The
 * tests compare the output latch, the level on the pin and the raw registers, which can differ
 * when something outside pulls a line. A small device attached to port B shows that outside logic
 * reacts within the write itself.
 */
#include "board_fixture.h"
#include "sys.h"

TEST_F(BoardTest, BitBandWordsReachSingleBitsOfTheOutputAndInputRegisters) {
  RCC_AHB1PeriphClockCmd(RCC_AHB1Periph_GPIOB | RCC_AHB1Periph_GPIOF, ENABLE);
  GPIO_InitTypeDef init{GPIO_Pin_11, GPIO_Mode_OUT, GPIO_Speed_50MHz, GPIO_OType_PP, GPIO_PuPd_UP};
  GPIO_Init(GPIOF, &init);
  // Recording starts after GPIO_Init, so the four changes counted below come from the writes and
  // the drive alone.
  board.record_pins(true);
  PFout(11) = 1;
  // Pin 11 is bit 11, and 1 << 11 is 0x0800.
  EXPECT_EQ(board.output_latch(vb::Port::F), 0x0800);
  EXPECT_EQ(PFout(11), 1u);
  EXPECT_EQ(PFin(11), 1u);
  // Wired-AND: a device pulling the line low wins over the push-pull high.
  board.drive(vb::Port::F, 11, vb::Drive::Low);
  EXPECT_EQ(PFin(11), 0u);
  EXPECT_EQ(PFout(11), 1u);
  board.drive(vb::Port::F, 11, vb::Drive::None);
  PFout(11) = 0;
  const auto& pc = board.pin_changes();
  ASSERT_EQ(pc.size(), 4u);
  EXPECT_EQ(pc[0].level, 1);
  EXPECT_EQ(pc[1].level, 0);
  EXPECT_EQ(pc[2].level, 1);
  EXPECT_EQ(pc[3].level, 0);
  // Input with pull-up reads 1; the direct mode-register switch of the touch bus.
  GPIOF->MODER &= ~(3u << (11 * 2));
  EXPECT_EQ(board.mode(vb::Port::F, 11), 0);
  EXPECT_EQ(PFin(11), 1u);
  // OR alone gives mode 01 because the two-bit field, bits 23:22, was just cleared.
  GPIOF->MODER |= 1u << (11 * 2);
  EXPECT_EQ(board.mode(vb::Port::F, 11), 1);
}

TEST_F(BoardTest, GpioInitConfiguresOnlyThePinsOfItsMask) {
  const uint32_t before = board.gpio_reg(vb::Port::B, 0x00);
  GPIO_InitTypeDef none{0, GPIO_Mode_OUT, GPIO_Speed_50MHz, GPIO_OType_PP, GPIO_PuPd_UP};
  GPIO_Init(GPIOB, &none);
  EXPECT_EQ(board.gpio_reg(vb::Port::B, 0x00), before);
  GPIO_InitTypeDef two{GPIO_Pin_8 | GPIO_Pin_9, GPIO_Mode_OUT, GPIO_Speed_100MHz, GPIO_OType_PP, GPIO_PuPd_UP};
  GPIO_Init(GPIOB, &two);
  // Pins 8 and 9 own bits 19:16; output mode 01 in both fields gives 0x5 << 16.
  EXPECT_EQ(board.gpio_reg(vb::Port::B, 0x00), before | 0x00050000u);
  EXPECT_EQ(board.gpio_reg(vb::Port::B, 0x08) & 0x000F0000u, 0x000F0000u);
  GPIO_SetBits(GPIOB, GPIO_Pin_9);
  EXPECT_EQ(GPIO_ReadInputDataBit(GPIOB, GPIO_Pin_9), 1);
  GPIO_ResetBits(GPIOB, GPIO_Pin_9);
  EXPECT_EQ(GPIO_ReadInputDataBit(GPIOB, GPIO_Pin_9), 0);
}

class DeviceEcho : public vb::PinDevice {
 public:
  // Pulls PB2 low whenever PB0 is high, answering before the write returns.
  void pins_changed(int port, uint16_t changed) override {
    // Reacting to bit 0 alone keeps the device from answering the PB2 change it causes itself.
    if (port != int(vb::Port::B) || !(changed & 1)) return;
    vb::Board::get().drive(vb::Port::B, 2, vb::Board::get().level(vb::Port::B, 0) ? vb::Drive::Low : vb::Drive::None);
  }
};

TEST_F(BoardTest, DevicesAnswerAPinChangeBeforeTheWriteReturns) {
  DeviceEcho dev;
  board.add_pin_device(&dev, 1u << int(vb::Port::B));
  GPIO_InitTypeDef out{GPIO_Pin_0, GPIO_Mode_OUT, GPIO_Speed_50MHz, GPIO_OType_PP, GPIO_PuPd_UP};
  GPIO_Init(GPIOB, &out);
  // The pull-up makes PB2 read 1 once the device lets go of it.
  GPIO_InitTypeDef in{GPIO_Pin_2, GPIO_Mode_IN, GPIO_Speed_50MHz, GPIO_OType_PP, GPIO_PuPd_UP};
  GPIO_Init(GPIOB, &in);
  PBout(0) = 1;
  EXPECT_EQ(PBin(2), 0u);
  PBout(0) = 0;
  EXPECT_EQ(PBin(2), 1u);
}
