/*
 * Sets up and drives port pins through masks with one bit per pin, except in GPIO_PinAFConfig,
 * which takes a pin number.
 */
#include "stm32f4xx_gpio.h"

void GPIO_Init(GPIO_TypeDef* GPIOx, GPIO_InitTypeDef* init) {
  for (uint32_t pin = 0; pin < 16; ++pin) {
    if ((init->GPIO_Pin & (1u << pin)) == 0) {
      continue;
    }
    const uint32_t shift2 = pin * 2;
    // The field is cleared first because OR alone could not turn old bits off.
    GPIOx->MODER &= ~(3u << shift2);
    GPIOx->MODER |= (static_cast<uint32_t>(init->GPIO_Mode) & 3u) << shift2;
    // Input and analog pins keep their previous speed and output type.
    if (init->GPIO_Mode == GPIO_Mode_OUT || init->GPIO_Mode == GPIO_Mode_AF) {
      GPIOx->OSPEEDR &= ~(3u << shift2);
      GPIOx->OSPEEDR |= (static_cast<uint32_t>(init->GPIO_Speed) & 3u) << shift2;
      GPIOx->OTYPER &= ~(1u << pin);
      GPIOx->OTYPER |= (static_cast<uint32_t>(init->GPIO_OType) & 1u) << pin;
    }
    GPIOx->PUPDR &= ~(3u << shift2);
    GPIOx->PUPDR |= (static_cast<uint32_t>(init->GPIO_PuPd) & 3u) << shift2;
  }
}

// BSRR ignores zero bits, so the other pins stay untouched without a read-modify-write.
void GPIO_SetBits(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin) { GPIOx->BSRR = GPIO_Pin; }

void GPIO_ResetBits(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin) { GPIOx->BSRR = static_cast<uint32_t>(GPIO_Pin) << 16; }

uint8_t GPIO_ReadInputDataBit(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin) {
  return (GPIOx->IDR & GPIO_Pin) != 0 ? 1 : 0;
}

void GPIO_PinAFConfig(GPIO_TypeDef* GPIOx, uint16_t GPIO_PinSource, uint8_t GPIO_AF) {
  // Pin 10 gives AFR[1] and a shift of 8.
  const uint32_t idx = (GPIO_PinSource >> 3) & 1u;
  const uint32_t shift = (GPIO_PinSource & 7u) * 4;
  GPIOx->AFR[idx] &= ~(0xFu << shift);
  GPIOx->AFR[idx] |= (static_cast<uint32_t>(GPIO_AF) & 0xFu) << shift;
}
