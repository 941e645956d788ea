// Check image: the memory map's edges. The scripted console line picks one
// case; each ends the run with the fault it makes, named with the
// instruction that made it (a global label on it, *_insn), or prints what
// it saw:
//   t  a store to TIM2 CR1, which the board does not model, after an SRAM
//      store in the same block
//   r  a load from the reserved gap at 0x40008000 (APB1)
//   h  a halfword load from the reserved gap at 0x50070000 (AHB2)
//   b  a store to TIM2 CR1 bit 0 through the peripheral bit-band alias
//   d  STRD to TIM2 CCR1/CCR2 (offsets 0x34, 0x38)
//   m  STM to TIM2 with the first register already in a modelled USART1 word
//   v  a store past USART1's registers after a store to its last one, the
//      base register stepped between them
//   f  a store where nothing is mapped (0x30000000) after two SRAM stores
//   x p w l e F o  the other addressing forms: register shifted, post- and
//      pre-indexed, LDM.W, LDREX, VSTR, a byte store with a register offset
//   u  an unprivileged load of SCB CCR: a BusFault, escalated to HardFault
//   U  the same with the BusFault enabled in SHCSR
//   s  an unprivileged store to STIR with CCR.USERSETMPEND set: line 6 is
//      pended and taken ("stir taken")
//   S  the same store without USERSETMPEND: a BusFault
#include <stdint.h>
#include <string.h>

#include "delay.h"
#include "misc.h"
#include "usart.h"

namespace {

constexpr uint32_t kIser = 0xE000E100u, kVtor = 0xE000ED08u, kCcr = 0xE000ED14u, kShcsr = 0xE000ED24u;
constexpr uint32_t kUserSetMPend = 1u << 1, kBusFaultEna = 1u << 17;
constexpr int kStirLine = 6;

volatile uint32_t& reg(uint32_t a) { return *reinterpret_cast<volatile uint32_t*>(a); }

void unprivileged() { __asm volatile("msr control, %0\n isb" ::"r"(1u) : "memory"); }

}  // namespace

extern "C" {

uint32_t scratch[4];
volatile uint32_t stir_taken;
__attribute__((aligned(512))) uint32_t ram_vectors[16 + 82];

void stir_handler(void) { stir_taken = stir_taken + 1; }

void store_tim2(uint32_t v);
void load_reserved_apb1(void);
void load_reserved_ahb2(void);
void store_tim2_bitband(void);
void strd_tim2(uint32_t a, uint32_t b);
void stm_tim2(uint32_t a, uint32_t b);
void store_after_step(uint32_t a, uint32_t b);
void decode_forms(uint32_t pick);
void store_nowhere(uint32_t v);
void load_ccr(void);
void store_stir(uint32_t line);

}  // extern "C"

// Each function is one translated block: the faulting access is not its
// first instruction, and other accesses come before it.
__asm__(
    ".syntax unified\n"
    ".thumb\n"

    ".global store_tim2, tim2_store_insn\n"
    ".type store_tim2, %function\n"
    "store_tim2:\n"
    "  ldr r2, =scratch\n"
    "  str r0, [r2]\n"
    "  ldr r3, =0x40000000\n"
    "  adds r1, r0, #1\n"
    "tim2_store_insn:\n"
    "  str r1, [r3]\n"
    "  bx lr\n"
    ".ltorg\n"
    ".size store_tim2, .-store_tim2\n"

    ".global load_reserved_apb1, apb1_load_insn\n"
    ".type load_reserved_apb1, %function\n"
    "load_reserved_apb1:\n"
    "  ldr r2, =scratch\n"
    "  ldr r1, [r2]\n"
    "  ldr r3, =0x40008000\n"
    "apb1_load_insn:\n"
    "  ldr r0, [r3, #0]\n"
    "  bx lr\n"
    ".ltorg\n"
    ".size load_reserved_apb1, .-load_reserved_apb1\n"

    ".global load_reserved_ahb2, ahb2_load_insn\n"
    ".type load_reserved_ahb2, %function\n"
    "load_reserved_ahb2:\n"
    "  ldr r3, =0x50070000\n"
    "  movs r2, #1\n"
    "ahb2_load_insn:\n"
    "  ldrh.w r0, [r3, #2]\n"
    "  bx lr\n"
    ".ltorg\n"
    ".size load_reserved_ahb2, .-load_reserved_ahb2\n"

    ".global store_tim2_bitband, bitband_store_insn\n"
    ".type store_tim2_bitband, %function\n"
    "store_tim2_bitband:\n"
    "  ldr r3, =0x42000000\n"
    "  movs r1, #1\n"
    "  ldr r2, =scratch\n"
    "  str r1, [r2, #4]\n"
    "bitband_store_insn:\n"
    "  str r1, [r3]\n"
    "  bx lr\n"
    ".ltorg\n"
    ".size store_tim2_bitband, .-store_tim2_bitband\n"

    ".global strd_tim2, strd_insn\n"
    ".type strd_tim2, %function\n"
    "strd_tim2:\n"
    "  ldr r2, =scratch\n"
    "  strd r0, r1, [r2]\n"
    "  ldr r3, =0x40000000\n"
    "strd_insn:\n"
    "  strd r0, r1, [r3, #0x34]\n"
    "  bx lr\n"
    ".ltorg\n"
    ".size strd_tim2, .-strd_tim2\n"

    // USART1 GTPR (0x40011018) takes r0; the next word, 0x4001101C, is past
    // USART1's registers.
    ".global stm_tim2, stm_insn\n"
    ".type stm_tim2, %function\n"
    "stm_tim2:\n"
    "  ldr r3, =0x40011018\n"
    "  movs r0, #0\n"
    "stm_insn:\n"
    "  stmia r3!, {r0, r1}\n"
    "  bx lr\n"
    ".ltorg\n"
    ".size stm_tim2, .-stm_tim2\n"

    // Both stores reach 0x4001101C with r3 as it is at the fault: the value
    // stored tells them apart.
    ".global store_after_step, step_store_insn\n"
    ".type store_after_step, %function\n"
    "store_after_step:\n"
    "  ldr r3, =0x40011018\n"
    "  str r0, [r3]\n"
    "  adds r3, #4\n"
    "step_store_insn:\n"
    "  str r1, [r3]\n"
    "  bx lr\n"
    ".ltorg\n"
    ".size store_after_step, .-store_after_step\n"

    // The other addressing forms, each faulting on TIM2 or TIM3 (or past
    // USART1's registers), after an access to a modelled register.
    ".global decode_forms\n"
    ".type decode_forms, %function\n"
    "decode_forms:\n"
    "  ldr r3, =0x40011000\n"
    "  ldr r1, [r3]\n"  // USART1 SR
    "  cmp r0, #'x'\n"
    "  beq 1f\n"
    "  cmp r0, #'p'\n"
    "  beq 2f\n"
    "  cmp r0, #'w'\n"
    "  beq 3f\n"
    "  cmp r0, #'l'\n"
    "  beq 4f\n"
    "  cmp r0, #'e'\n"
    "  beq 5f\n"
    "  cmp r0, #'F'\n"
    "  beq 6f\n"
    "  cmp r0, #'o'\n"
    "  beq 7f\n"
    "  bx lr\n"
    "1:\n"
    "  ldr r3, =0x40000000\n"
    "  movs r2, #2\n"
    ".global reg_shift_insn\n"
    "reg_shift_insn:\n"
    "  ldr.w r0, [r3, r2, lsl #2]\n"  // TIM2 + 8
    "  bx lr\n"
    "2:\n"
    "  ldr r3, =0x40000010\n"
    ".global post_index_insn\n"
    "post_index_insn:\n"
    "  ldr r0, [r3], #4\n"  // TIM2 + 0x10
    "  bx lr\n"
    "3:\n"
    "  ldr r3, =0x40000404\n"
    "  movs r0, #0x42\n"
    ".global pre_index_insn\n"
    "pre_index_insn:\n"
    "  str r0, [r3, #-4]!\n"  // TIM3 + 0
    "  bx lr\n"
    "4:\n"
    "  ldr r3, =0x40011014\n"
    ".global ldm_insn\n"
    "ldm_insn:\n"
    "  ldmia.w r3, {r0, r1, r4}\n"  // CR3, GTPR, then 0x4001101C
    "  bx lr\n"
    "5:\n"
    "  ldr r3, =0x40000020\n"
    ".global ldrex_insn\n"
    "ldrex_insn:\n"
    "  ldrex r0, [r3, #4]\n"  // TIM2 + 0x24
    "  bx lr\n"
    "6:\n"
    "  ldr r3, =0x40000000\n"
    ".global vstr_insn\n"
    "vstr_insn:\n"
    "  vstr s0, [r3, #0x2C]\n"  // TIM2 + 0x2C
    "  bx lr\n"
    "7:\n"
    "  ldr r3, =0x40000000\n"
    "  movs r2, #3\n"
    "  movs r0, #0x5A\n"
    ".global byte_reg_insn\n"
    "byte_reg_insn:\n"
    "  strb r0, [r3, r2]\n"  // TIM2 + 3
    "  bx lr\n"
    ".ltorg\n"
    ".size decode_forms, .-decode_forms\n"

    ".global store_nowhere, nowhere_store_insn\n"
    ".type store_nowhere, %function\n"
    "store_nowhere:\n"
    "  ldr r2, =scratch\n"
    "  str r0, [r2]\n"
    "  ldr r3, =0x30000000\n"
    "  str r0, [r2, #8]\n"
    "nowhere_store_insn:\n"
    "  str r0, [r3, #4]\n"
    "  bx lr\n"
    ".ltorg\n"
    ".size store_nowhere, .-store_nowhere\n"

    ".global load_ccr, ccr_load_insn\n"
    ".type load_ccr, %function\n"
    "load_ccr:\n"
    "  ldr r2, =scratch\n"
    "  ldr r1, [r2]\n"
    "  ldr r3, =0xE000ED00\n"
    "ccr_load_insn:\n"
    "  ldr r0, [r3, #0x14]\n"
    "  bx lr\n"
    ".ltorg\n"
    ".size load_ccr, .-load_ccr\n"

    ".global store_stir, stir_store_insn\n"
    ".type store_stir, %function\n"
    "store_stir:\n"
    "  ldr r3, =0xE000EF00\n"
    "stir_store_insn:\n"
    "  str r0, [r3]\n"
    "  bx lr\n"
    ".ltorg\n"
    ".size store_stir, .-store_stir\n");

int main(void) {
  NVIC_PriorityGroupConfig(NVIC_PriorityGroup_2);
  delay_init(168);
  uart_init(115200);
  printf("case?\r\n");
  while ((USART_RX_STA & 0x8000) == 0) delay_ms(1);
  const char c = static_cast<char>(USART_RX_BUF[0]);
  printf("case %c\r\n", c);
  switch (c) {
    case 't': store_tim2(0x11); break;
    case 'r': load_reserved_apb1(); break;
    case 'h': load_reserved_ahb2(); break;
    case 'b': store_tim2_bitband(); break;
    case 'd': strd_tim2(0x1234, 0x5678); break;
    case 'm': stm_tim2(0, 0x99); break;
    case 'v': store_after_step(0, 0x77); break;
    case 'f': store_nowhere(0xABCD); break;
    case 'x': case 'p': case 'w': case 'l': case 'e': case 'F': case 'o': decode_forms(c); break;
    case 'U': reg(kShcsr) = reg(kShcsr) | kBusFaultEna; [[fallthrough]];
    case 'u':
      unprivileged();
      load_ccr();
      break;
    case 's': reg(kCcr) = reg(kCcr) | kUserSetMPend; [[fallthrough]];
    case 'S':
      memcpy(ram_vectors, reinterpret_cast<const void*>(reg(kVtor)), sizeof ram_vectors);
      ram_vectors[16 + kStirLine] = reinterpret_cast<uint32_t>(stir_handler) | 1u;
      reg(kVtor) = reinterpret_cast<uint32_t>(ram_vectors);
      reg(kIser) = 1u << kStirLine;
      unprivileged();
      store_stir(kStirLine);
      for (int i = 0; i < 100 && stir_taken == 0; ++i) __asm volatile("nop");
      printf(stir_taken == 1 ? "stir taken\r\n" : "stir not taken\r\n");
      break;
    default: printf("no such case\r\n"); break;
  }
  printf("returned\r\n");
  while (1) delay_ms(10);
}
