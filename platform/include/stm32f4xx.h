// Device header of the board's microcontroller: fixed-width types, the one
// hardware-access seam, register blocks at their real addresses, and the
// bit-band pin words.
//
// Every load and store the firmware makes to hardware goes through
// hw_read32/16/8 and hw_write32/16/8. On the chip they are plain volatile
// accesses; in the host build they are calls into the virtual board, which
// decodes the address the way the chip does. Register blocks are structs of
// HwReg32 proxies laid over the real addresses, so `SysTick->CTRL |= 1` and
// `GPIOF->MODER &= ~x` read and write exactly as on the chip.
#pragma once

#include <stdint.h>

typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef int8_t s8;
typedef int16_t s16;
typedef int32_t s32;

typedef enum { DISABLE = 0, ENABLE = !DISABLE } FunctionalState;
typedef enum { RESET = 0, SET = !RESET } FlagStatus, ITStatus, BitAction;

// ---------------------------------------------------------------- the seam
// The CPU spins `units` rounds of `passes` passes of a busy loop (the fixed
// delays of the controller bring-up). On the chip it is a count-down loop on
// volatile 16-bit counters, so every pass is executed whatever the
// optimiser does; on the virtual board it takes the board time those passes
// take on the chip instead of spinning the PC.
extern "C" void hw_busy_loop(uint16_t units, uint16_t passes);

#if defined(PLATFORM_HOST)
// Implemented by the virtual board.
uint32_t hw_read32(uintptr_t addr);
uint16_t hw_read16(uintptr_t addr);
uint8_t hw_read8(uintptr_t addr);
void hw_write32(uintptr_t addr, uint32_t value);
void hw_write16(uintptr_t addr, uint16_t value);
void hw_write8(uintptr_t addr, uint8_t value);
#else
static inline uint32_t hw_read32(uintptr_t addr) { return *reinterpret_cast<volatile uint32_t*>(addr); }
static inline uint16_t hw_read16(uintptr_t addr) { return *reinterpret_cast<volatile uint16_t*>(addr); }
static inline uint8_t hw_read8(uintptr_t addr) { return *reinterpret_cast<volatile uint8_t*>(addr); }
static inline void hw_write32(uintptr_t addr, uint32_t value) { *reinterpret_cast<volatile uint32_t*>(addr) = value; }
static inline void hw_write16(uintptr_t addr, uint16_t value) { *reinterpret_cast<volatile uint16_t*>(addr) = value; }
static inline void hw_write8(uintptr_t addr, uint8_t value) { *reinterpret_cast<volatile uint8_t*>(addr) = value; }
#endif

// A 32-bit peripheral register. Objects of this type are never created: a
// register block pointer is cast from the block's address and each member's
// own address is the register's address.
struct HwReg32 {
  HwReg32() = delete;
  HwReg32(const HwReg32&) = delete;

  uintptr_t addr() const { return reinterpret_cast<uintptr_t>(this); }
  operator uint32_t() const { return hw_read32(addr()); }
  HwReg32& operator=(uint32_t v) {
    hw_write32(addr(), v);
    return *this;
  }
  HwReg32& operator=(const HwReg32& other) { return *this = static_cast<uint32_t>(other); }
  HwReg32& operator|=(uint32_t v) { return *this = hw_read32(addr()) | v; }
  HwReg32& operator&=(uint32_t v) { return *this = hw_read32(addr()) & v; }
  HwReg32& operator^=(uint32_t v) { return *this = hw_read32(addr()) ^ v; }

 private:
  uint32_t slot_;
};

// A bit-band alias word: reads give 0 or 1, writes set or clear one bit.
struct BitBandWord {
  uintptr_t alias;
  operator uint32_t() const { return hw_read32(alias); }
  const BitBandWord& operator=(uint32_t v) const {
    hw_write32(alias, v);
    return *this;
  }
  const BitBandWord& operator=(const BitBandWord& other) const { return *this = static_cast<uint32_t>(other); }
};

// ---------------------------------------------------------------- memory map
#define FLASH_BASE 0x08000000u
#define SRAM1_BASE 0x20000000u
#define PERIPH_BASE 0x40000000u
#define APB2PERIPH_BASE (PERIPH_BASE + 0x00010000u)
#define AHB1PERIPH_BASE (PERIPH_BASE + 0x00020000u)
#define PERIPH_BB_BASE 0x42000000u
#define FSMC_R_BASE 0xA0000000u

#define GPIOA_BASE (AHB1PERIPH_BASE + 0x0000u)
#define GPIOB_BASE (AHB1PERIPH_BASE + 0x0400u)
#define GPIOC_BASE (AHB1PERIPH_BASE + 0x0800u)
#define GPIOD_BASE (AHB1PERIPH_BASE + 0x0C00u)
#define GPIOE_BASE (AHB1PERIPH_BASE + 0x1000u)
#define GPIOF_BASE (AHB1PERIPH_BASE + 0x1400u)
#define GPIOG_BASE (AHB1PERIPH_BASE + 0x1800u)
#define GPIOH_BASE (AHB1PERIPH_BASE + 0x1C00u)
#define GPIOI_BASE (AHB1PERIPH_BASE + 0x2000u)
#define RCC_BASE (AHB1PERIPH_BASE + 0x3800u)
#define FLASH_R_BASE (AHB1PERIPH_BASE + 0x3C00u)
#define USART1_BASE (APB2PERIPH_BASE + 0x1000u)

#define SCS_BASE 0xE000E000u
#define SysTick_BASE (SCS_BASE + 0x0010u)
#define NVIC_BASE (SCS_BASE + 0x0100u)
#define SCB_BASE (SCS_BASE + 0x0D00u)

// ---------------------------------------------------------------- blocks
struct GPIO_TypeDef {
  HwReg32 MODER;    // 0x00 mode: 00 input, 01 output, 10 alternate function, 11 analog
  HwReg32 OTYPER;   // 0x04 output type: 0 push-pull, 1 open-drain
  HwReg32 OSPEEDR;  // 0x08 output speed
  HwReg32 PUPDR;    // 0x0C pull: 00 none, 01 up, 10 down
  HwReg32 IDR;      // 0x10 input data
  HwReg32 ODR;      // 0x14 output data
  HwReg32 BSRR;     // 0x18 bit set (15:0) / reset (31:16)
  HwReg32 LCKR;     // 0x1C
  HwReg32 AFR[2];   // 0x20, 0x24 alternate function, 4 bits a pin
};

struct RCC_TypeDef {
  HwReg32 CR;          // 0x00
  HwReg32 PLLCFGR;     // 0x04
  HwReg32 CFGR;        // 0x08
  HwReg32 CIR;         // 0x0C
  HwReg32 AHB1RSTR;    // 0x10
  HwReg32 AHB2RSTR;    // 0x14
  HwReg32 AHB3RSTR;    // 0x18
  HwReg32 RESERVED0;   // 0x1C
  HwReg32 APB1RSTR;    // 0x20
  HwReg32 APB2RSTR;    // 0x24
  HwReg32 RESERVED1[2];
  HwReg32 AHB1ENR;     // 0x30
  HwReg32 AHB2ENR;     // 0x34
  HwReg32 AHB3ENR;     // 0x38
  HwReg32 RESERVED2;
  HwReg32 APB1ENR;     // 0x40
  HwReg32 APB2ENR;     // 0x44
};

struct FLASH_TypeDef {
  HwReg32 ACR;  // 0x00 latency, prefetch, caches
};

struct USART_TypeDef {
  HwReg32 SR;    // 0x00 status
  HwReg32 DR;    // 0x04 data
  HwReg32 BRR;   // 0x08 baud rate
  HwReg32 CR1;   // 0x0C
  HwReg32 CR2;   // 0x10
  HwReg32 CR3;   // 0x14
  HwReg32 GTPR;  // 0x18
};

// FSMC NOR/SRAM bank 1: chip-select control and timing registers of the four
// regions interleaved (BCR1, BTR1, BCR2, BTR2, ...), the extended-mode write
// timings 0x104 further on.
struct FSMC_Bank1_TypeDef {
  HwReg32 BTCR[8];
};
struct FSMC_Bank1E_TypeDef {
  HwReg32 BWTR[7];
};
#define FSMC_Bank1_R_BASE (FSMC_R_BASE + 0x0000u)
#define FSMC_Bank1E_R_BASE (FSMC_R_BASE + 0x0104u)

struct SysTick_Type {
  HwReg32 CTRL;   // 0x00 bit 0 ENABLE, 1 TICKINT, 2 CLKSOURCE, 16 COUNTFLAG
  HwReg32 LOAD;   // 0x04 24-bit reload
  HwReg32 VAL;    // 0x08 current value
  HwReg32 CALIB;  // 0x0C
};

struct NVIC_Type {
  HwReg32 ISER[8];        // 0x000
  HwReg32 RESERVED0[24];
  HwReg32 ICER[8];        // 0x080
  HwReg32 RESERVED1[24];
  HwReg32 ISPR[8];        // 0x100
  HwReg32 RESERVED2[24];
  HwReg32 ICPR[8];        // 0x180
  HwReg32 RESERVED3[24];
  HwReg32 IABR[8];        // 0x200
  HwReg32 RESERVED4[56];
  HwReg32 IP[60];         // 0x300 priority bytes, four to a word
};

struct SCB_Type {
  HwReg32 CPUID;  // 0x00
  HwReg32 ICSR;   // 0x04
  HwReg32 VTOR;   // 0x08
  HwReg32 AIRCR;  // 0x0C
  HwReg32 SCR;    // 0x10
  HwReg32 CCR;    // 0x14
  HwReg32 SHP[3]; // 0x18
  HwReg32 SHCSR;  // 0x24
  HwReg32 CFSR;   // 0x28
  HwReg32 HFSR;   // 0x2C
  HwReg32 DFSR;   // 0x30
  HwReg32 MMFAR;  // 0x34
  HwReg32 BFAR;   // 0x38
  HwReg32 AFSR;   // 0x3C
  HwReg32 RESERVED[18];
  HwReg32 CPACR;  // 0x88
};

#define GPIOA (reinterpret_cast<GPIO_TypeDef*>(GPIOA_BASE))
#define GPIOB (reinterpret_cast<GPIO_TypeDef*>(GPIOB_BASE))
#define GPIOC (reinterpret_cast<GPIO_TypeDef*>(GPIOC_BASE))
#define GPIOD (reinterpret_cast<GPIO_TypeDef*>(GPIOD_BASE))
#define GPIOE (reinterpret_cast<GPIO_TypeDef*>(GPIOE_BASE))
#define GPIOF (reinterpret_cast<GPIO_TypeDef*>(GPIOF_BASE))
#define GPIOG (reinterpret_cast<GPIO_TypeDef*>(GPIOG_BASE))
#define GPIOH (reinterpret_cast<GPIO_TypeDef*>(GPIOH_BASE))
#define GPIOI (reinterpret_cast<GPIO_TypeDef*>(GPIOI_BASE))
#define RCC (reinterpret_cast<RCC_TypeDef*>(RCC_BASE))
#define FLASH (reinterpret_cast<FLASH_TypeDef*>(FLASH_R_BASE))
#define USART1 (reinterpret_cast<USART_TypeDef*>(USART1_BASE))
#define FSMC_Bank1 (reinterpret_cast<FSMC_Bank1_TypeDef*>(FSMC_Bank1_R_BASE))
#define FSMC_Bank1E (reinterpret_cast<FSMC_Bank1E_TypeDef*>(FSMC_Bank1E_R_BASE))
#define SysTick (reinterpret_cast<SysTick_Type*>(SysTick_BASE))
#define NVIC (reinterpret_cast<NVIC_Type*>(NVIC_BASE))
#define SCB (reinterpret_cast<SCB_Type*>(SCB_BASE))

#define SysTick_CTRL_ENABLE_Msk (1u << 0)
#define SysTick_CTRL_TICKINT_Msk (1u << 1)
#define SysTick_CTRL_CLKSOURCE_Msk (1u << 2)
#define SysTick_CTRL_COUNTFLAG_Msk (1u << 16)
#define SysTick_LOAD_RELOAD_Msk 0x00FFFFFFu

#define USART_SR_RXNE (1u << 5)
#define USART_SR_TC (1u << 6)
#define USART_SR_TXE (1u << 7)
#define USART_CR1_RE (1u << 2)
#define USART_CR1_TE (1u << 3)
#define USART_CR1_RXNEIE (1u << 5)
#define USART_CR1_TCIE (1u << 6)
#define USART_CR1_PCE (1u << 10)
#define USART_CR1_M (1u << 12)
#define USART_CR1_UE (1u << 13)

// Interrupt numbers of the device (position in the vector table after the
// 16 core exceptions).
typedef enum {
  SysTick_IRQn = -1,
  USART1_IRQn = 37,
} IRQn_Type;

// The one interrupt handler the firmware provides.
extern "C" void USART1_IRQHandler(void);

// ---------------------------------------------------------------- bit-band
// Alias word of bit `bitnum` of the peripheral word at `addr`.
#define BITBAND(addr, bitnum) (((addr) & 0xF0000000u) + 0x2000000u + (((addr) & 0xFFFFFu) << 5) + ((bitnum) << 2))
#define BIT_ADDR(addr, bitnum) (BitBandWord{static_cast<uintptr_t>(BITBAND(static_cast<uint32_t>(addr), static_cast<uint32_t>(bitnum)))})

#define GPIOA_ODR_Addr (GPIOA_BASE + 0x14u)
#define GPIOB_ODR_Addr (GPIOB_BASE + 0x14u)
#define GPIOC_ODR_Addr (GPIOC_BASE + 0x14u)
#define GPIOD_ODR_Addr (GPIOD_BASE + 0x14u)
#define GPIOE_ODR_Addr (GPIOE_BASE + 0x14u)
#define GPIOF_ODR_Addr (GPIOF_BASE + 0x14u)
#define GPIOG_ODR_Addr (GPIOG_BASE + 0x14u)
#define GPIOH_ODR_Addr (GPIOH_BASE + 0x14u)
#define GPIOI_ODR_Addr (GPIOI_BASE + 0x14u)
#define GPIOA_IDR_Addr (GPIOA_BASE + 0x10u)
#define GPIOB_IDR_Addr (GPIOB_BASE + 0x10u)
#define GPIOC_IDR_Addr (GPIOC_BASE + 0x10u)
#define GPIOD_IDR_Addr (GPIOD_BASE + 0x10u)
#define GPIOE_IDR_Addr (GPIOE_BASE + 0x10u)
#define GPIOF_IDR_Addr (GPIOF_BASE + 0x10u)
#define GPIOG_IDR_Addr (GPIOG_BASE + 0x10u)
#define GPIOH_IDR_Addr (GPIOH_BASE + 0x10u)
#define GPIOI_IDR_Addr (GPIOI_BASE + 0x10u)

#define PAout(n) BIT_ADDR(GPIOA_ODR_Addr, n)
#define PAin(n) BIT_ADDR(GPIOA_IDR_Addr, n)
#define PBout(n) BIT_ADDR(GPIOB_ODR_Addr, n)
#define PBin(n) BIT_ADDR(GPIOB_IDR_Addr, n)
#define PCout(n) BIT_ADDR(GPIOC_ODR_Addr, n)
#define PCin(n) BIT_ADDR(GPIOC_IDR_Addr, n)
#define PDout(n) BIT_ADDR(GPIOD_ODR_Addr, n)
#define PDin(n) BIT_ADDR(GPIOD_IDR_Addr, n)
#define PEout(n) BIT_ADDR(GPIOE_ODR_Addr, n)
#define PEin(n) BIT_ADDR(GPIOE_IDR_Addr, n)
#define PFout(n) BIT_ADDR(GPIOF_ODR_Addr, n)
#define PFin(n) BIT_ADDR(GPIOF_IDR_Addr, n)
#define PGout(n) BIT_ADDR(GPIOG_ODR_Addr, n)
#define PGin(n) BIT_ADDR(GPIOG_IDR_Addr, n)
#define PHout(n) BIT_ADDR(GPIOH_ODR_Addr, n)
#define PHin(n) BIT_ADDR(GPIOH_IDR_Addr, n)
#define PIout(n) BIT_ADDR(GPIOI_ODR_Addr, n)
#define PIin(n) BIT_ADDR(GPIOI_IDR_Addr, n)

#include "stm32f4xx_conf.h"
