// The STM32F407's peripheral memory map: APB1, APB2, AHB1, AHB2 and the FSMC
// registers on AHB3, each peripheral at its base with the span the chip
// decodes for it. Addresses between them are reserved.
#include "vboard/address_map.h"

namespace vb {

namespace {

struct Span {
  uintptr_t base, size;
  const char* name;
};

constexpr uintptr_t K = 0x400u;
constexpr Span kSpans[] = {
    // APB1
    {0x40000000u, K, "TIM2"},
    {0x40000400u, K, "TIM3"},
    {0x40000800u, K, "TIM4"},
    {0x40000C00u, K, "TIM5"},
    {0x40001000u, K, "TIM6"},
    {0x40001400u, K, "TIM7"},
    {0x40001800u, K, "TIM12"},
    {0x40001C00u, K, "TIM13"},
    {0x40002000u, K, "TIM14"},
    {0x40002800u, K, "RTC and backup registers"},
    {0x40002C00u, K, "WWDG"},
    {0x40003000u, K, "IWDG"},
    {0x40003400u, K, "I2S2ext"},
    {0x40003800u, K, "SPI2/I2S2"},
    {0x40003C00u, K, "SPI3/I2S3"},
    {0x40004000u, K, "I2S3ext"},
    {0x40004400u, K, "USART2"},
    {0x40004800u, K, "USART3"},
    {0x40004C00u, K, "UART4"},
    {0x40005000u, K, "UART5"},
    {0x40005400u, K, "I2C1"},
    {0x40005800u, K, "I2C2"},
    {0x40005C00u, K, "I2C3"},
    {0x40006400u, K, "CAN1"},
    {0x40006800u, K, "CAN2"},
    {0x40007000u, K, "PWR"},
    {0x40007400u, K, "DAC"},
    // APB2
    {0x40010000u, K, "TIM1"},
    {0x40010400u, K, "TIM8"},
    {0x40011000u, K, "USART1"},
    {0x40011400u, K, "USART6"},
    {0x40012000u, K, "ADC1/ADC2/ADC3"},
    {0x40012C00u, K, "SDIO"},
    {0x40013000u, K, "SPI1"},
    {0x40013800u, K, "SYSCFG"},
    {0x40013C00u, K, "EXTI"},
    {0x40014000u, K, "TIM9"},
    {0x40014400u, K, "TIM10"},
    {0x40014800u, K, "TIM11"},
    // AHB1
    {0x40020000u, K, "GPIOA"},
    {0x40020400u, K, "GPIOB"},
    {0x40020800u, K, "GPIOC"},
    {0x40020C00u, K, "GPIOD"},
    {0x40021000u, K, "GPIOE"},
    {0x40021400u, K, "GPIOF"},
    {0x40021800u, K, "GPIOG"},
    {0x40021C00u, K, "GPIOH"},
    {0x40022000u, K, "GPIOI"},
    {0x40023000u, K, "CRC"},
    {0x40023800u, K, "RCC"},
    {0x40023C00u, K, "FLASH interface"},
    {0x40024000u, 0x1000u, "BKPSRAM"},
    {0x40026000u, K, "DMA1"},
    {0x40026400u, K, "DMA2"},
    {0x40028000u, 0x1400u, "ETHERNET MAC"},
    {0x40040000u, 0x40000u, "USB OTG HS"},
    // AHB2
    {0x50000000u, 0x40000u, "USB OTG FS"},
    {0x50050000u, K, "DCMI"},
    {0x50060000u, K, "CRYP"},
    {0x50060400u, K, "HASH"},
    {0x50060800u, K, "RNG"},
    // AHB3: the FSMC's banks 2-4 (bank 1 is the host bus) and its registers
    {0x70000000u, 0x30000000u, "FSMC banks 2-4 (NAND flash, PC card)"},
    {0xA0000000u, 0x1000u, "FSMC"},
};

}  // namespace

PeripheralAt f407_peripheral(uintptr_t addr) {
  for (const Span& s : kSpans) {
    if (addr >= s.base && addr - s.base < s.size) return PeripheralAt{s.name, s.base};
  }
  return PeripheralAt{nullptr, addr};
}

}  // namespace vb
