// Check image: the bit-band aliases as read-modify-writes of the words they
// alias. In SRAM (0x22000000 + byte offset * 32 + bit * 4) and in the
// peripheral region outside GPIO and RCC (USART1 CR1 and SR), and a GPIO
// output as the firmware drives its pins. Each case prints "<case>: ok", or
// what differed and "<case>: FAIL".
#include <stdint.h>

#include "delay.h"
#include "misc.h"
#include "usart.h"

namespace {

constexpr uint32_t kUsart1Sr = 0x40011000u, kUsart1Dr = 0x40011004u, kUsart1Cr1 = 0x4001100Cu, kGpiofOdr = 0x40021414u;
constexpr uint32_t kRxneie = 1u << 5, kTc = 1u << 6, kTxe = 1u << 7;

volatile uint32_t& reg(uint32_t a) { return *reinterpret_cast<volatile uint32_t*>(a); }
volatile uint32_t& sram_bit(const volatile void* p, unsigned bit) {
  const uint32_t a = reinterpret_cast<uint32_t>(p);
  return reg(0x22000000u + (a - 0x20000000u) * 32u + bit * 4u);
}
volatile uint32_t& periph_bit(uint32_t a, unsigned bit) { return reg(0x42000000u + (a - 0x40000000u) * 32u + bit * 4u); }

bool failed;
void expect(const char* what, uint32_t got, uint32_t want) {
  if (got == want) return;
  printf("%s: 0x%08lX, expected 0x%08lX\r\n", what, static_cast<unsigned long>(got), static_cast<unsigned long>(want));
  failed = true;
}
void report(const char* name) {
  printf("%s: %s\r\n", name, failed ? "FAIL" : "ok");
  failed = false;
}

}  // namespace

volatile uint32_t words[2];

int main(void) {
  NVIC_PriorityGroupConfig(NVIC_PriorityGroup_2);
  delay_init(168);
  uart_init(115200);
  printf("bitband\r\n");

  // SRAM: a set and a clear leave the other bits; a load reads one bit; the
  // bits of the next word and of a byte inside the word count on.
  words[0] = 0xF0F0F0F0u;
  words[1] = 0;
  sram_bit(&words[0], 0) = 1;
  expect("SRAM bit 0 set", words[0], 0xF0F0F0F1u);
  sram_bit(&words[0], 31) = 0;
  expect("SRAM bit 31 cleared", words[0], 0x70F0F0F1u);
  sram_bit(&words[0], 17) = 0xFFFFFFFEu;  // only bit 0 of the value counts
  expect("SRAM store of an even value", words[0], 0x70F0F0F1u);
  expect("SRAM bit 4 read", sram_bit(&words[0], 4), 1);
  expect("SRAM bit 3 read", sram_bit(&words[0], 3), 0);
  sram_bit(reinterpret_cast<volatile uint8_t*>(&words[0]) + 2, 1) = 1;
  expect("SRAM bit 1 of the third byte", words[0], 0x70F2F0F1u);
  sram_bit(&words[0], 32) = 1;
  expect("SRAM bit 32: the next word", words[1], 1);
  report("SRAM alias");

  // USART1 CR1: RXNEIE cleared and set again through the alias, the other
  // bits (UE, TE, RE) kept.
  const uint32_t cr1 = reg(kUsart1Cr1);
  expect("CR1 RXNEIE after uart_init", cr1 & kRxneie, kRxneie);
  periph_bit(kUsart1Cr1, 5) = 0;
  expect("CR1 with RXNEIE cleared", reg(kUsart1Cr1), cr1 & ~kRxneie);
  expect("CR1 RXNEIE read through the alias", periph_bit(kUsart1Cr1, 5), 0);
  periph_bit(kUsart1Cr1, 5) = 1;
  expect("CR1 with RXNEIE set", reg(kUsart1Cr1), cr1);
  expect("CR1 RXNEIE read through the alias", periph_bit(kUsart1Cr1, 5), 1);
  report("USART1 CR1 alias");

  // USART1 SR: TC cleared through the alias (the word written back with TC
  // alone cleared); TXE stays set, as nothing is being sent.
  while ((reg(kUsart1Sr) & kTc) == 0) {
  }
  periph_bit(kUsart1Sr, 6) = 0;
  const uint32_t sr = reg(kUsart1Sr);
  expect("SR TC after its clear", sr & kTc, 0);
  expect("SR TXE after the TC clear", sr & kTxe, kTxe);
  // TC stays clear until a byte is sent, and the console's output waits
  // for it: the line's first character goes to DR directly.
  reg(kUsart1Dr) = '>';
  report(" USART1 SR alias");

  // GPIO: PF9's output latch through the alias, as the LED driver does.
  periph_bit(kGpiofOdr, 9) = 1;
  expect("GPIOF ODR bit 9 set", reg(kGpiofOdr) & (1u << 9), 1u << 9);
  periph_bit(kGpiofOdr, 9) = 0;
  expect("GPIOF ODR bit 9 cleared", reg(kGpiofOdr) & (1u << 9), 0);
  report("GPIO alias");

  printf("done\r\n");
  while (1) delay_ms(10);
}
