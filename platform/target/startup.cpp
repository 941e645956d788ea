// Vector table and reset handler of the STM32F407.
//
// The table sits in its own section, which the linker script places first in
// flash: the core fetches the initial stack pointer from word 0 and the reset
// vector from word 1. Every handler is a weak alias of Default_Handler, so
// whichever one the firmware defines (USART1_IRQHandler, the console's
// receive interrupt) replaces it, and an image without it still links.
#include <stdint.h>

#include "system_stm32f4xx.h"

typedef void (*Handler)(void);

// Symbols of the linker script.
extern "C" {
extern uint32_t _sidata;  // load address of .data in flash
extern uint32_t _sdata, _edata;
extern uint32_t _sbss, _ebss;
extern uint32_t _estack;  // top of RAM: the initial stack pointer
extern Handler __preinit_array_start[], __preinit_array_end[];
extern Handler __init_array_start[], __init_array_end[];
}

// The firmware's entry point (main has C linkage by definition; the asm name
// lets the reset handler call it without naming ::main).
int firmware_main(void) __asm__("main");

extern "C" {
void Reset_Handler(void);
void Default_Handler(void);

#define FW_WEAK_HANDLER(name) void name(void) __attribute__((weak, alias("Default_Handler")))

// Cortex-M4 exceptions.
FW_WEAK_HANDLER(NMI_Handler);
FW_WEAK_HANDLER(HardFault_Handler);
FW_WEAK_HANDLER(MemManage_Handler);
FW_WEAK_HANDLER(BusFault_Handler);
FW_WEAK_HANDLER(UsageFault_Handler);
FW_WEAK_HANDLER(SVC_Handler);
FW_WEAK_HANDLER(DebugMon_Handler);
FW_WEAK_HANDLER(PendSV_Handler);
FW_WEAK_HANDLER(SysTick_Handler);

// Device interrupts, IRQ 0 to 81.
FW_WEAK_HANDLER(WWDG_IRQHandler);
FW_WEAK_HANDLER(PVD_IRQHandler);
FW_WEAK_HANDLER(TAMP_STAMP_IRQHandler);
FW_WEAK_HANDLER(RTC_WKUP_IRQHandler);
FW_WEAK_HANDLER(FLASH_IRQHandler);
FW_WEAK_HANDLER(RCC_IRQHandler);
FW_WEAK_HANDLER(EXTI0_IRQHandler);
FW_WEAK_HANDLER(EXTI1_IRQHandler);
FW_WEAK_HANDLER(EXTI2_IRQHandler);
FW_WEAK_HANDLER(EXTI3_IRQHandler);
FW_WEAK_HANDLER(EXTI4_IRQHandler);
FW_WEAK_HANDLER(DMA1_Stream0_IRQHandler);
FW_WEAK_HANDLER(DMA1_Stream1_IRQHandler);
FW_WEAK_HANDLER(DMA1_Stream2_IRQHandler);
FW_WEAK_HANDLER(DMA1_Stream3_IRQHandler);
FW_WEAK_HANDLER(DMA1_Stream4_IRQHandler);
FW_WEAK_HANDLER(DMA1_Stream5_IRQHandler);
FW_WEAK_HANDLER(DMA1_Stream6_IRQHandler);
FW_WEAK_HANDLER(ADC_IRQHandler);
FW_WEAK_HANDLER(CAN1_TX_IRQHandler);
FW_WEAK_HANDLER(CAN1_RX0_IRQHandler);
FW_WEAK_HANDLER(CAN1_RX1_IRQHandler);
FW_WEAK_HANDLER(CAN1_SCE_IRQHandler);
FW_WEAK_HANDLER(EXTI9_5_IRQHandler);
FW_WEAK_HANDLER(TIM1_BRK_TIM9_IRQHandler);
FW_WEAK_HANDLER(TIM1_UP_TIM10_IRQHandler);
FW_WEAK_HANDLER(TIM1_TRG_COM_TIM11_IRQHandler);
FW_WEAK_HANDLER(TIM1_CC_IRQHandler);
FW_WEAK_HANDLER(TIM2_IRQHandler);
FW_WEAK_HANDLER(TIM3_IRQHandler);
FW_WEAK_HANDLER(TIM4_IRQHandler);
FW_WEAK_HANDLER(I2C1_EV_IRQHandler);
FW_WEAK_HANDLER(I2C1_ER_IRQHandler);
FW_WEAK_HANDLER(I2C2_EV_IRQHandler);
FW_WEAK_HANDLER(I2C2_ER_IRQHandler);
FW_WEAK_HANDLER(SPI1_IRQHandler);
FW_WEAK_HANDLER(SPI2_IRQHandler);
FW_WEAK_HANDLER(USART1_IRQHandler);
FW_WEAK_HANDLER(USART2_IRQHandler);
FW_WEAK_HANDLER(USART3_IRQHandler);
FW_WEAK_HANDLER(EXTI15_10_IRQHandler);
FW_WEAK_HANDLER(RTC_Alarm_IRQHandler);
FW_WEAK_HANDLER(OTG_FS_WKUP_IRQHandler);
FW_WEAK_HANDLER(TIM8_BRK_TIM12_IRQHandler);
FW_WEAK_HANDLER(TIM8_UP_TIM13_IRQHandler);
FW_WEAK_HANDLER(TIM8_TRG_COM_TIM14_IRQHandler);
FW_WEAK_HANDLER(TIM8_CC_IRQHandler);
FW_WEAK_HANDLER(DMA1_Stream7_IRQHandler);
FW_WEAK_HANDLER(FSMC_IRQHandler);
FW_WEAK_HANDLER(SDIO_IRQHandler);
FW_WEAK_HANDLER(TIM5_IRQHandler);
FW_WEAK_HANDLER(SPI3_IRQHandler);
FW_WEAK_HANDLER(UART4_IRQHandler);
FW_WEAK_HANDLER(UART5_IRQHandler);
FW_WEAK_HANDLER(TIM6_DAC_IRQHandler);
FW_WEAK_HANDLER(TIM7_IRQHandler);
FW_WEAK_HANDLER(DMA2_Stream0_IRQHandler);
FW_WEAK_HANDLER(DMA2_Stream1_IRQHandler);
FW_WEAK_HANDLER(DMA2_Stream2_IRQHandler);
FW_WEAK_HANDLER(DMA2_Stream3_IRQHandler);
FW_WEAK_HANDLER(DMA2_Stream4_IRQHandler);
FW_WEAK_HANDLER(ETH_IRQHandler);
FW_WEAK_HANDLER(ETH_WKUP_IRQHandler);
FW_WEAK_HANDLER(CAN2_TX_IRQHandler);
FW_WEAK_HANDLER(CAN2_RX0_IRQHandler);
FW_WEAK_HANDLER(CAN2_RX1_IRQHandler);
FW_WEAK_HANDLER(CAN2_SCE_IRQHandler);
FW_WEAK_HANDLER(OTG_FS_IRQHandler);
FW_WEAK_HANDLER(DMA2_Stream5_IRQHandler);
FW_WEAK_HANDLER(DMA2_Stream6_IRQHandler);
FW_WEAK_HANDLER(DMA2_Stream7_IRQHandler);
FW_WEAK_HANDLER(USART6_IRQHandler);
FW_WEAK_HANDLER(I2C3_EV_IRQHandler);
FW_WEAK_HANDLER(I2C3_ER_IRQHandler);
FW_WEAK_HANDLER(OTG_HS_EP1_OUT_IRQHandler);
FW_WEAK_HANDLER(OTG_HS_EP1_IN_IRQHandler);
FW_WEAK_HANDLER(OTG_HS_WKUP_IRQHandler);
FW_WEAK_HANDLER(OTG_HS_IRQHandler);
FW_WEAK_HANDLER(DCMI_IRQHandler);
FW_WEAK_HANDLER(CRYP_IRQHandler);
FW_WEAK_HANDLER(HASH_RNG_IRQHandler);
FW_WEAK_HANDLER(FPU_IRQHandler);

#undef FW_WEAK_HANDLER
}  // extern "C"

namespace {

constexpr unsigned kCoreVectors = 16;   // stack pointer + 15 exception slots
constexpr unsigned kDeviceVectors = 82;  // IRQ 0 to 81

struct VectorTable {
  const void* initial_sp;
  Handler core[kCoreVectors - 1];
  Handler irq[kDeviceVectors];
};

__attribute__((used, section(".isr_vector"))) const VectorTable vector_table = {
    &_estack,
    {
        Reset_Handler,
        NMI_Handler,
        HardFault_Handler,
        MemManage_Handler,
        BusFault_Handler,
        UsageFault_Handler,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        SVC_Handler,
        DebugMon_Handler,
        nullptr,
        PendSV_Handler,
        SysTick_Handler,
    },
    {
        WWDG_IRQHandler,                // 0
        PVD_IRQHandler,                 // 1
        TAMP_STAMP_IRQHandler,          // 2
        RTC_WKUP_IRQHandler,            // 3
        FLASH_IRQHandler,               // 4
        RCC_IRQHandler,                 // 5
        EXTI0_IRQHandler,               // 6
        EXTI1_IRQHandler,               // 7
        EXTI2_IRQHandler,               // 8
        EXTI3_IRQHandler,               // 9
        EXTI4_IRQHandler,               // 10
        DMA1_Stream0_IRQHandler,        // 11
        DMA1_Stream1_IRQHandler,        // 12
        DMA1_Stream2_IRQHandler,        // 13
        DMA1_Stream3_IRQHandler,        // 14
        DMA1_Stream4_IRQHandler,        // 15
        DMA1_Stream5_IRQHandler,        // 16
        DMA1_Stream6_IRQHandler,        // 17
        ADC_IRQHandler,                 // 18
        CAN1_TX_IRQHandler,             // 19
        CAN1_RX0_IRQHandler,            // 20
        CAN1_RX1_IRQHandler,            // 21
        CAN1_SCE_IRQHandler,            // 22
        EXTI9_5_IRQHandler,             // 23
        TIM1_BRK_TIM9_IRQHandler,       // 24
        TIM1_UP_TIM10_IRQHandler,       // 25
        TIM1_TRG_COM_TIM11_IRQHandler,  // 26
        TIM1_CC_IRQHandler,             // 27
        TIM2_IRQHandler,                // 28
        TIM3_IRQHandler,                // 29
        TIM4_IRQHandler,                // 30
        I2C1_EV_IRQHandler,             // 31
        I2C1_ER_IRQHandler,             // 32
        I2C2_EV_IRQHandler,             // 33
        I2C2_ER_IRQHandler,             // 34
        SPI1_IRQHandler,                // 35
        SPI2_IRQHandler,                // 36
        USART1_IRQHandler,              // 37: console receive
        USART2_IRQHandler,              // 38
        USART3_IRQHandler,              // 39
        EXTI15_10_IRQHandler,           // 40
        RTC_Alarm_IRQHandler,           // 41
        OTG_FS_WKUP_IRQHandler,         // 42
        TIM8_BRK_TIM12_IRQHandler,      // 43
        TIM8_UP_TIM13_IRQHandler,       // 44
        TIM8_TRG_COM_TIM14_IRQHandler,  // 45
        TIM8_CC_IRQHandler,             // 46
        DMA1_Stream7_IRQHandler,        // 47
        FSMC_IRQHandler,                // 48
        SDIO_IRQHandler,                // 49
        TIM5_IRQHandler,                // 50
        SPI3_IRQHandler,                // 51
        UART4_IRQHandler,               // 52
        UART5_IRQHandler,               // 53
        TIM6_DAC_IRQHandler,            // 54
        TIM7_IRQHandler,                // 55
        DMA2_Stream0_IRQHandler,        // 56
        DMA2_Stream1_IRQHandler,        // 57
        DMA2_Stream2_IRQHandler,        // 58
        DMA2_Stream3_IRQHandler,        // 59
        DMA2_Stream4_IRQHandler,        // 60
        ETH_IRQHandler,                 // 61
        ETH_WKUP_IRQHandler,            // 62
        CAN2_TX_IRQHandler,             // 63
        CAN2_RX0_IRQHandler,            // 64
        CAN2_RX1_IRQHandler,            // 65
        CAN2_SCE_IRQHandler,            // 66
        OTG_FS_IRQHandler,              // 67
        DMA2_Stream5_IRQHandler,        // 68
        DMA2_Stream6_IRQHandler,        // 69
        DMA2_Stream7_IRQHandler,        // 70
        USART6_IRQHandler,              // 71
        I2C3_EV_IRQHandler,             // 72
        I2C3_ER_IRQHandler,             // 73
        OTG_HS_EP1_OUT_IRQHandler,      // 74
        OTG_HS_EP1_IN_IRQHandler,       // 75
        OTG_HS_WKUP_IRQHandler,         // 76
        OTG_HS_IRQHandler,              // 77
        DCMI_IRQHandler,                // 78
        CRYP_IRQHandler,                // 79
        HASH_RNG_IRQHandler,            // 80
        FPU_IRQHandler,                 // 81
    },
};

static_assert(sizeof(VectorTable) == (kCoreVectors + kDeviceVectors) * 4, "one word a vector");

}  // namespace

// An interrupt nobody handles: stop here, where a debugger shows it.
extern "C" void Default_Handler(void) {
  for (;;) {
  }
}

// The C library's start files are not linked (-nostartfiles), so this does
// their work: .data from its flash image, .bss cleared, the clock set up,
// static constructors run, then main. Nothing here uses the FPU, which
// SystemInit switches on.
extern "C" void Reset_Handler(void) {
  const uint32_t* src = &_sidata;
  for (uint32_t* dst = &_sdata; dst < &_edata;) {
    *dst++ = *src++;
  }
  for (uint32_t* dst = &_sbss; dst < &_ebss;) {
    *dst++ = 0;
  }

  SystemInit();

  for (Handler* f = __preinit_array_start; f < __preinit_array_end; ++f) {
    (*f)();
  }
  for (Handler* f = __init_array_start; f < __init_array_end; ++f) {
    (*f)();
  }

  firmware_main();

  // main never returns; should it, stay here rather than run off into flash.
  for (;;) {
  }
}
