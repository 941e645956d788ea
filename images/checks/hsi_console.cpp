// Check image: a program on the internal 16 MHz oscillator, as one whose
// start-up never sets up the PLL runs. It puts the clocks back as the chip's
// reset has them (HSI the system clock, every prescaler 1, PLL and crystal
// off), programs USART1 for 115200 baud from 16 MHz, and prints three lines
// 100 ms apart by SysTick count-downs of 1.6 million HCLK cycles; then
// "busy" around Delay_ms(10), a busy loop made for 168 MHz that takes 10.5
// times as long here. Last it sets the console up the firmware's way,
// uart_init(115200), which takes PCLK2 for 84 MHz, and prints a line at the
// 21948 baud that gives.
#include "hostbus.h"
#include "stm32f4xx_gpio.h"
#include "stm32f4xx_rcc.h"
#include "usart.h"

namespace {

constexpr uint32_t kCtrl = 0xE000E010u, kLoad = 0xE000E014u, kVal = 0xE000E018u;
constexpr uint32_t kEnable = 1u << 0, kClkSourceHclk = 1u << 2, kCountFlag = 1u << 16;

volatile uint32_t& reg(uint32_t a) { return *reinterpret_cast<volatile uint32_t*>(a); }

void countdown(uint32_t hclk_cycles) {
  reg(kLoad) = hclk_cycles - 1u;
  reg(kVal) = 0;
  reg(kCtrl) = kClkSourceHclk | kEnable;
  while ((reg(kCtrl) & kCountFlag) == 0) {
  }
  reg(kCtrl) = kClkSourceHclk;
}

}  // namespace

int main(void) {
  // The system clock back to the HSI, then the prescalers to 1 and the PLL
  // and the crystal off.
  RCC->CFGR = RCC->CFGR & ~3u;
  while ((RCC->CFGR & 0xCu) != 0) {
  }
  RCC->CFGR = RCC->CFGR & ~((0xFu << 4) | (7u << 10) | (7u << 13));
  RCC->CR = RCC->CR & ~((1u << 24) | (1u << 16));

  RCC_AHB1PeriphClockCmd(RCC_AHB1Periph_GPIOA, ENABLE);
  RCC_APB2PeriphClockCmd(RCC_APB2Periph_USART1, ENABLE);
  GPIO_PinAFConfig(GPIOA, GPIO_PinSource9, GPIO_AF_USART1);
  GPIO_PinAFConfig(GPIOA, GPIO_PinSource10, GPIO_AF_USART1);
  GPIO_InitTypeDef pins;
  pins.GPIO_Pin = GPIO_Pin_9 | GPIO_Pin_10;
  pins.GPIO_Mode = GPIO_Mode_AF;
  pins.GPIO_Speed = GPIO_Speed_50MHz;
  pins.GPIO_OType = GPIO_OType_PP;
  pins.GPIO_PuPd = GPIO_PuPd_UP;
  GPIO_Init(GPIOA, &pins);
  USART1->BRR = (16000000u + 115200u / 2) / 115200u;  // 139: 115108 baud
  USART1->CR1 = USART_CR1_UE | USART_CR1_TE | USART_CR1_RE;

  for (int i = 0; i < 3; ++i) {
    countdown(1600000u);  // 100 ms at 16 MHz
    printf("tick %d\r\n", i);
  }
  printf("busy\r\n");
  Delay_ms(10);
  printf("done\r\n");

  uart_init(115200);
  printf("at 84 MHz BRR\r\n");
  while (1) {
    countdown(16000u);
  }
}
