#include "misc.h"

static constexpr uint32_t kAircrVectKey = 0x05FA0000u;

void NVIC_PriorityGroupConfig(uint32_t group) {
  SCB->AIRCR = kAircrVectKey | (group & 0x700u);
}

void NVIC_Init(NVIC_InitTypeDef* init) {
  const uint32_t irq = init->NVIC_IRQChannel;
  if (init->NVIC_IRQChannelCmd != DISABLE) {
    // The chip implements the top 4 bits of each priority byte; the group
    // decides how many of them are pre-emption priority.
    const uint32_t group = (SCB->AIRCR & 0x700u) >> 8;  // 7 - pre-emption bits, for groups 3..7
    const uint32_t pre_bits = group >= 3 ? 7 - group : 4;
    const uint32_t sub_bits = 4 - pre_bits;
    uint32_t prio = (static_cast<uint32_t>(init->NVIC_IRQChannelPreemptionPriority) << sub_bits) |
                    (init->NVIC_IRQChannelSubPriority & ((1u << sub_bits) - 1));
    prio = (prio << 4) & 0xFFu;
    const uint32_t word = irq / 4, shift = (irq % 4) * 8;
    NVIC->IP[word] = (NVIC->IP[word] & ~(0xFFu << shift)) | (prio << shift);
    NVIC->ISER[irq >> 5] = 1u << (irq & 31);
  } else {
    NVIC->ICER[irq >> 5] = 1u << (irq & 31);
  }
}

void SysTick_CLKSourceConfig(uint32_t source) {
  if (source == SysTick_CLKSource_HCLK) {
    SysTick->CTRL |= SysTick_CLKSource_HCLK;
  } else {
    SysTick->CTRL &= SysTick_CLKSource_HCLK_Div8;
  }
}
